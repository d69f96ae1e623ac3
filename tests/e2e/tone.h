// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The test signal and its judges. The tone is 1 kHz with an amplitude that
// rises linearly while it plays, so that its loudness is a clock: any stretch
// of a recording lost or repeated shows as a step in that clock, whatever
// its length, where a steady tone would hide any whole number of periods.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonavell::e2e {

struct ToneShape {
  double frequency = 1000;
  double seconds = 6.5;
  double fromAmplitude = 0.2;  // of full scale, at the first sample
  double toAmplitude = 0.8;    // at the last
  double slope() const { return (toAmplitude - fromAmplitude) / seconds; }  // per second
  double timeAt(double amplitude) const {
    return (amplitude - fromAmplitude) / slope();
  }  // seconds into the tone
};

// The tone as 48000 Hz, 2-channel, signed 16-bit little-endian frames, as the
// sound server's player takes them; returns false if the file cannot be written.
bool writeToneFile(const std::string& path, const ToneShape& shape);

// One channel out of interleaved frames.
std::vector<float> channel(std::span<const float> interleaved, int channels, int which);

// The frequency of the strongest spectral line, in Hz, interpolated between bins.
double dominantFrequency(std::span<const float> samples, int rate);

// The loudness of each window of 20 ms (twenty whole periods of 1 kHz at every
// rate offered, so its RMS does not depend on the phase), as a peak amplitude.
struct Envelope {
  double windowSeconds = 0;
  std::vector<double> amplitude;
};
Envelope envelope(std::span<const float> samples, int rate);

// Where the tone sounds: the first and the last window louder than the
// threshold, and whether every window between them is.
struct ToneSpan {
  int first = -1, last = -1;
  bool unbroken = false;
  double seconds(const Envelope& e) const {
    return first < 0 ? 0 : (last - first + 1) * e.windowSeconds;
  }
};
ToneSpan toneSpan(const Envelope& e, double threshold);

// A straight line fitted to the envelope over windows [from, to): where the
// tone's clock stands and how fast it runs.
struct ClockFit {
  double intercept = 0, slope = 0;  // amplitude = intercept + slope × take seconds
  int windows = 0;
};
ClockFit fitClock(const Envelope& e, int from, int to);

// The largest step of the tone's clock within windows [from, to), in seconds:
// how far the mean clock of the `span` windows after each point is from
// where the mean of the `span` windows before it says it should be. A lost
// or repeated stretch is a lasting step, while the noise of a single window
// averages out.
double largestStep(const Envelope& e, int from, int to, double slope, int span = 5);
// The window where that largest step lies (-1 if the range is too short).
int whereLargestStep(const Envelope& e, int from, int to, double slope, int span = 5);

// Where a recording of the tone breaks within windows [from, to): at each
// clock step of at least `slack` seconds (as largestStep measures it) and
// each window quieter than `threshold`, the tone's own time there, in
// seconds into the tone, read off its loudness just before the break. Two
// recordings of the same playing tone made side by side break at the same
// tone times where the player, not a recorder, broke it.
std::vector<double> breaks(const Envelope& e, int from, int to, double slope, const ToneShape& tone,
                           double slack, double threshold, int span = 5);

// The breaks of `take` that no break of `reference` lies within `near`
// seconds of tone time of.
std::vector<double> unshared(const std::vector<double>& take, const std::vector<double>& reference,
                             double near);

}  // namespace sonavell::e2e
