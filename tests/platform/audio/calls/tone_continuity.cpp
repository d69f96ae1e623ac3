// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/audio/calls/tone_continuity.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace sonavell::audio::test {

namespace {

constexpr double pieceSeconds = 0.005;
constexpr double pitchSeconds = 0.1;
// A piece quieter than this part of the tone's usual loudness is a gap.
constexpr double gapShare = 0.5;
// A phase step larger than this from one piece to the next is a jump: a
// sample lost or doubled at 8000 Hz moves a 1 kHz tone by 0.78 rad.
constexpr double jumpRadians = 0.3;

struct Piece {
  double amplitude;
  double phase;  // against the nominal tone, in radians
};

// The tone's amplitude and phase over each piece, under a Hann window.
std::vector<Piece> demodulate(std::span<const float> samples, int rate, double hz) {
  const auto n = static_cast<size_t>(pieceSeconds * rate);
  std::vector<Piece> pieces;
  const double w = 2.0 * std::numbers::pi * hz / rate;
  for (size_t at = 0; at + n <= samples.size(); at += n) {
    std::complex<double> sum = 0, weights = 0;
    for (size_t i = 0; i < n; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / n);
      const double t = static_cast<double>(at + i);
      sum += hann * samples[at + i] * std::polar(1.0, -w * t);
      weights += hann;
    }
    pieces.push_back({2.0 * std::abs(sum) / std::abs(weights), std::arg(sum)});
  }
  return pieces;
}

double wrapped(double radians) { return std::remainder(radians, 2.0 * std::numbers::pi); }

}  // namespace

std::string ToneContinuity::describe() const {
  std::string s = std::to_string(breaks) + " breaks in " + std::to_string(heardSeconds) + " s";
  for (size_t i = 0; i < breakSeconds.size() && i < 5; ++i)
    s += (i == 0 ? " at " : ", ") + std::to_string(breakSeconds[i]) + " s" +
         (breakKinds[i] == 'g' ? " (a gap)" : " (a jump)");
  s += "; pitch off by up to " + std::to_string(worstPitch * 100.0) + " %";
  return s;
}

ToneContinuity judgeTone(std::span<const float> samples, int rate, double hz, double skipSeconds) {
  ToneContinuity r;
  const std::vector<Piece> pieces = demodulate(samples, rate, hz);
  if (pieces.empty()) return r;
  double loudest = 0;
  for (const Piece& p : pieces) loudest = std::max(loudest, p.amplitude);
  // Where the tone sounds: the first and the last piece at half its loudness.
  size_t first = 0, last = pieces.size();
  while (first < pieces.size() && pieces[first].amplitude < loudest / 2) ++first;
  while (last > first && pieces[last - 1].amplitude < loudest / 2) --last;
  const auto skip = static_cast<size_t>(skipSeconds / pieceSeconds);
  if (last - first <= 2 * skip + 2) return r;
  first += skip;
  last -= skip;
  r.heardSeconds = static_cast<double>(last - first) * pieceSeconds;

  std::vector<double> amplitudes;
  for (size_t i = first; i < last; ++i) amplitudes.push_back(pieces[i].amplitude);
  std::nth_element(amplitudes.begin(), amplitudes.begin() + amplitudes.size() / 2,
                   amplitudes.end());
  const double usual = amplitudes[amplitudes.size() / 2];

  std::vector<bool> broken(pieces.size(), false);
  for (size_t i = first; i < last; ++i) {
    const bool gap = pieces[i].amplitude < usual * gapShare;
    const bool jump =
        i > first && std::abs(wrapped(pieces[i].phase - pieces[i - 1].phase)) > jumpRadians;
    broken[i] = gap || jump;
    if (broken[i] && !broken[i - 1]) {
      ++r.breaks;
      r.breakSeconds.push_back(static_cast<double>(i - first) * pieceSeconds);
      r.breakKinds += gap ? 'g' : 'j';
    }
  }

  // The pitch of each window without a break: the slope of its unwrapped phase.
  const auto perWindow = static_cast<size_t>(pitchSeconds / pieceSeconds);
  for (size_t from = first; from + perWindow <= last; from += perWindow) {
    if (std::any_of(broken.begin() + static_cast<long>(from),
                    broken.begin() + static_cast<long>(from + perWindow), [](bool b) { return b; }))
      continue;
    double phase = pieces[from].phase, st = 0, sp = 0, stt = 0, stp = 0;
    for (size_t i = from; i < from + perWindow; ++i) {
      if (i > from) phase += wrapped(pieces[i].phase - pieces[i - 1].phase);
      const double t = static_cast<double>(i - from) * pieceSeconds;
      st += t;
      sp += phase;
      stt += t * t;
      stp += t * phase;
    }
    const double k = static_cast<double>(perWindow);
    const double slope = (k * stp - st * sp) / (k * stt - st * st);  // radians a second
    r.worstPitch = std::max(r.worstPitch, std::abs(slope / (2.0 * std::numbers::pi) / hz));
  }
  return r;
}

}  // namespace sonavell::audio::test
