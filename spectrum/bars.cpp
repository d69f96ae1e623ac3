// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <cstring>

#include "spectrum/frame.h"

namespace sonavell::spectrum {
namespace {

constexpr int kBarPitch = kImageWidth / kBarCount;  // 18: a gap column, then the bar
constexpr int kBarWidth = kBarPitch - 1;            // 17

// Bar height in rows. The cap is applied in double before the conversion, so
// a huge level cannot overflow the int; NaN (a negative sum) gives no bar.
int heightOf(float sum, int bins) {
  const int n = bins + 10;
  // ln n / 2.302585 rather than log10 n: a few sums at a row boundary come out
  // one row apart, and the bars keep the heights they have always had.
  const double level = std::pow(sum / (std::log(n) / 2.302585), 0.5);
  const double h = level * kImageHeight * 1.7 - 4;
  if (h >= kImageHeight) return kImageHeight;
  if (h > 0) return static_cast<int>(h);
  return 0;
}

void drawBars(std::span<const float, kFftBins> magnitudes, Frame& image) {
  int b0 = 0;
  for (int j = 0; j < kBarCount; ++j) {
    // Band edges grow exponentially: single bins at the bottom, 175 at the top.
    int b1 = static_cast<int>(std::pow(2.0, j * 10.0 / kBarCount));
    if (b1 > kFftBins - 1) b1 = kFftBins - 1;
    if (b1 <= b0) b1 = b0 + 1;
    float sum = 0;
    for (int k = b0; k < b1; ++k) sum += magnitudes[k];
    const int h = heightOf(sum, b1 - b0);
    b0 = b1;
    // Each row's value is its row number, so the colour table alone gives the
    // bar its gradient.
    for (int r = h - 1; r >= 0; --r)
      std::memset(&image[std::size_t(r) * kImageWidth + kBarPitch * j + 1], r, kBarWidth);
  }
}

}  // namespace

Frame barFrame(std::span<const float, kFftBins> magnitudes) {
  Frame image{};
  drawBars(magnitudes, image);
  return image;
}

}  // namespace sonavell::spectrum
