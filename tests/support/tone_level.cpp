// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/tone_level.h"

#include <algorithm>
#include <cmath>

namespace sonavell::test {

double toneLevel(const uint8_t* bytes, size_t size, int hz, int rate) {
  const size_t blockFrames = static_cast<size_t>(rate) / 10;
  const double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
  double loudest = 0;
  for (size_t block = 0; (block + blockFrames) * 4 <= size; block += blockFrames) {
    double s1 = 0, s2 = 0;
    for (size_t f = block; f < block + blockFrames; ++f) {
      const double x = static_cast<int16_t>(bytes[f * 4] | (bytes[f * 4 + 1] << 8)) / 32768.0;
      const double s0 = x + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // |X|² of the bin, and a sine of amplitude A gives |X| = A·N/2.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    loudest = std::max(loudest, 2 * std::sqrt(std::max(power, 0.0)) / blockFrames);
  }
  return loudest;
}

}  // namespace sonavell::test
