// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/tone.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace sonavell::e2e {

// Writes a test tone of linearly changing amplitude and measures recordings of it. envelope()
// reduces one channel's samples to an amplitude per window, and the span, line-fit, step and break
// functions work on that envelope instead of the samples. Step sizes and break times come from
// dividing amplitude differences by the tone's slope, so the slope must not be zero. unshared()
// then compares two lists of break times, while dominantFrequency() works on the samples directly.
// Nothing is kept between calls.
bool writeToneFile(const std::string& path, const ToneShape& shape) {
  constexpr int rate = 48000;
  const auto frames = static_cast<int64_t>(shape.seconds * rate);
  std::ofstream out(path, std::ios::binary);
  for (int64_t n = 0; n < frames; ++n) {
    const double t = double(n) / rate;
    const double a = shape.fromAmplitude + shape.slope() * t;
    // The amplitude must stay within 1 for the product to fit 16 bits; 0.8 peaks at 26214.
    const auto v = static_cast<int16_t>(
        std::lround(32767 * a * std::sin(2 * std::numbers::pi * shape.frequency * t)));
    // Splitting by shifts puts the low byte first whatever the host's byte order.
    const char bytes[2] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
    out.write(bytes, 2);  // left
    out.write(bytes, 2);  // right
  }
  // Stream errors stick, so this one check also covers a failed open and every write above.
  return bool(out.flush());
}

std::vector<float> channel(std::span<const float> interleaved, int channels, int which) {
  std::vector<float> out;
  out.reserve(interleaved.size() / channels);
  for (size_t i = which; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
  return out;
}

double dominantFrequency(std::span<const float> samples, int rate) {
  // Takes the largest power of two that fits, up to 2^20, from the start of the samples: 192000
  // samples give n = 131072.
  size_t n = 1;
  while (n * 2 <= samples.size() && n < (1u << 20)) n *= 2;
  if (n < 64) return 0;
  std::vector<kiss_fft_scalar> in(n);
  for (size_t i = 0; i < n; ++i)  // Hann window, so the line does not leak into its neighbours
    in[i] =
        samples[i] * float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1)));
  std::vector<kiss_fft_cpx> out(n / 2 + 1);
  kiss_fftr_cfg cfg = kiss_fftr_alloc(int(n), 0, nullptr, nullptr);
  kiss_fftr(cfg, in.data(), out.data());
  kiss_fftr_free(cfg);
  std::vector<double> power(out.size());
  for (size_t i = 0; i < out.size(); ++i)
    power[i] = double(out[i].r) * out[i].r + double(out[i].i) * out[i].i;
  // Leaving out the first and last bins keeps a constant offset from winning and gives the peak a
  // neighbour on both sides.
  const size_t peak = std::max_element(power.begin() + 1, power.end() - 1) - power.begin();
  // Parabola through the peak and its neighbours on a log scale.
  const double l = std::log(power[peak - 1] + 1e-30), c = std::log(power[peak] + 1e-30),
               r = std::log(power[peak + 1] + 1e-30);
  // The shift leans towards the stronger neighbour: logs 2, 4, 3 give -1 / -6, about +0.17 bin.
  // Three equal values give 0 / 0, which the finite check turns into no shift.
  const double shift = (l - r) / (2 * (l - 2 * c + r));
  return (double(peak) + (std::isfinite(shift) ? shift : 0)) * rate / double(n);
}

Envelope envelope(std::span<const float> samples, int rate) {
  Envelope e;
  const size_t window = size_t(rate / 50);
  // Taken from the truncated window, so time stays right when the rate is no multiple of 50: 11025
  // Hz gives 220 samples, not 220.5.
  e.windowSeconds = double(window) / rate;
  // An incomplete window at the end is dropped.
  for (size_t at = 0; at + window <= samples.size(); at += window) {
    double sum = 0, sumSq = 0;
    for (size_t i = at; i < at + window; ++i) {
      sum += samples[i];
      sumSq += double(samples[i]) * samples[i];
    }
    // The mean is taken out: 8-bit samples may come back with a small offset.
    const double mean = sum / double(window);
    // A sine's mean square is half its squared peak: 0.125 gives 0.5. The clamp keeps rounding
    // from putting a negative number under the root.
    e.amplitude.push_back(std::sqrt(2 * std::max(0.0, sumSq / double(window) - mean * mean)));
  }
  return e;
}

ToneSpan toneSpan(const Envelope& e, double threshold) {
  ToneSpan s;
  for (int k = 0; k < int(e.amplitude.size()); ++k)
    if (e.amplitude[k] > threshold) {
      if (s.first < 0) s.first = k;
      s.last = k;
    }
  s.unbroken = s.first >= 0;
  for (int k = s.first; s.first >= 0 && k <= s.last; ++k)
    s.unbroken = s.unbroken && e.amplitude[k] > threshold;
  return s;
}

ClockFit fitClock(const Envelope& e, int from, int to) {
  ClockFit f;
  from = std::max(from, 0);
  to = std::min(to, int(e.amplitude.size()));
  f.windows = std::max(0, to - from);
  // Too short a range returns a zero line, but with its window count set.
  if (f.windows < 3) return f;
  double st = 0, sa = 0, stt = 0, sta = 0;
  for (int k = from; k < to; ++k) {
    // Time counts from the start of the recording, not from `from`, so the intercept belongs to
    // take time zero.
    const double t = k * e.windowSeconds;
    st += t;
    sa += e.amplitude[k];
    stt += t * t;
    sta += t * e.amplitude[k];
  }
  const double n = f.windows;
  f.slope = (n * sta - st * sa) / (n * stt - st * st);
  f.intercept = (sa - f.slope * st) / n;
  return f;
}

namespace {

// How far the clock of the `span` windows from k on is from where the
// `span` windows before k say it should be, in seconds; the two means lie
// `span` windows apart on the clock.
double stepAt(const Envelope& e, int k, double slope, int span) {
  double before = 0, after = 0;
  for (int i = 0; i < span; ++i) {
    before += e.amplitude[k - span + i];
    after += e.amplitude[k + i];
  }
  // With 5 windows of 20 ms the means should lie 0.1 s apart; if 0.1 s was lost at k they lie 0.2
  // s apart, giving +0.1, and a repeat gives a negative step.
  return (after - before) / span / slope - span * e.windowSeconds;
}

}  // namespace

double largestStep(const Envelope& e, int from, int to, double slope, int span) {
  from = std::max(from, 0);
  to = std::min(to, int(e.amplitude.size()));
  double worst = 0;
  // These bounds keep both spans inside the range; fewer than 2 * span windows leave the result 0.
  for (int k = from + span; k + span <= to; ++k)
    worst = std::max(worst, std::abs(stepAt(e, k, slope, span)));
  return worst;
}

int whereLargestStep(const Envelope& e, int from, int to, double slope, int span) {
  from = std::max(from, 0);
  to = std::min(to, int(e.amplitude.size()));
  int where = -1;
  // Starting below zero lets even a step of 0 set a position; ties keep the earliest window.
  double worst = -1;
  for (int k = from + span; k + span <= to; ++k)
    if (const double step = std::abs(stepAt(e, k, slope, span)); step > worst) {
      worst = step;
      where = k;
    }
  return where;
}

std::vector<double> breaks(const Envelope& e, int from, int to, double slope, const ToneShape& tone,
                           double slack, double threshold, int span) {
  from = std::max(from, 0);
  to = std::min(to, int(e.amplitude.size()));
  std::vector<double> at;
  for (int k = from + span; k + span <= to; ++k) {
    // One break usually passes at several neighbouring k, so the result can hold near-duplicates.
    if (std::abs(stepAt(e, k, slope, span)) < slack) continue;
    // The loud windows around k tell where the tone stood; a silent gap
    // among them tells nothing.
    std::vector<double> loud;
    for (int i = k - span; i < k + span; ++i)
      if (e.amplitude[i] >= threshold) loud.push_back(e.amplitude[i]);
    if (loud.empty()) continue;
    std::nth_element(loud.begin(), loud.begin() + loud.size() / 2, loud.end());
    at.push_back(tone.timeAt(loud[loud.size() / 2]));
  }
  int lastLoud = -1;
  for (int k = from; k < to; ++k) {
    if (e.amplitude[k] >= threshold) {
      lastLoud = k;
    } else if (lastLoud >= 0) {
      // lastLoud stands still through a gap, so each of its quiet windows adds the same time.
      // Quiet before the first loud window is ignored.
      at.push_back(tone.timeAt(e.amplitude[lastLoud]) + e.windowSeconds);
    }
  }
  return at;
}

std::vector<double> unshared(const std::vector<double>& take, const std::vector<double>& reference,
                             double near) {
  // With an empty reference every break is kept.
  std::vector<double> out;
  for (double t : take)
    if (std::none_of(reference.begin(), reference.end(),
                     [&](double r) { return std::abs(r - t) <= near; }))
      out.push_back(t);
  return out;
}

}  // namespace sonavell::e2e
