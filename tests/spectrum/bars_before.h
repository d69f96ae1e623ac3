// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The bar frame as it was drawn before its band table and square root: every
// edge and divisor worked out in every frame, the level by pow(x, 0.5). Kept
// as the judge the drawing is compared with pixel for pixel, and as the
// baseline of its benchmark.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "spectrum/frame.h"

namespace sonavell::spectrum::before {

inline int heightOf(float sum, int bins) {
  const int n = bins + 10;
  const double level = std::pow(sum / (std::log(n) / 2.302585), 0.5);
  const double h = level * kImageHeight * 1.7 - 4;
  if (h >= kImageHeight) return kImageHeight;
  if (h > 0) return static_cast<int>(h);
  return 0;
}

// How many bins each band sums, from the edges as they were worked out.
inline std::array<int, kBarCount> binsPerBand() {
  std::array<int, kBarCount> bins{};
  int b0 = 0;
  for (int j = 0; j < kBarCount; ++j) {
    int b1 = static_cast<int>(std::pow(2.0, j * 10.0 / kBarCount));
    if (b1 > kFftBins - 1) b1 = kFftBins - 1;
    if (b1 <= b0) b1 = b0 + 1;
    bins[j] = b1 - b0;
    b0 = b1;
  }
  return bins;
}

inline Frame barFrame(std::span<const float, kFftBins> magnitudes) {
  constexpr int kBarPitch = kImageWidth / kBarCount;
  constexpr int kBarWidth = kBarPitch - 1;
  Frame image{};
  int b0 = 0;
  for (int j = 0; j < kBarCount; ++j) {
    int b1 = static_cast<int>(std::pow(2.0, j * 10.0 / kBarCount));
    if (b1 > kFftBins - 1) b1 = kFftBins - 1;
    if (b1 <= b0) b1 = b0 + 1;
    float sum = 0;
    for (int k = b0; k < b1; ++k) sum += magnitudes[k];
    const int h = heightOf(sum, b1 - b0);
    b0 = b1;
    for (int r = h - 1; r >= 0; --r)
      std::memset(&image[std::size_t(r) * kImageWidth + kBarPitch * j + 1], r, kBarWidth);
  }
  return image;
}

}  // namespace sonavell::spectrum::before
