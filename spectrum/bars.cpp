// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "spectrum/frame.h"

namespace sonavell::spectrum {
namespace {

constexpr int kBarPitch = kImageWidth / kBarCount;  // 18: a gap column, then the bar
constexpr int kBarWidth = kBarPitch - 1;            // 17

// What a band needs of a frame but never changes: its first bin past the end,
// and the divisor of its sum.
struct Band {
  int end = 0;
  double divisor = 0;
};

std::array<Band, kBarCount> makeBands() {
  std::array<Band, kBarCount> bands{};
  int b0 = 0;
  for (int j = 0; j < kBarCount; ++j) {
    // Band edges grow exponentially: single bins at the bottom, 175 at the top.
    int b1 = static_cast<int>(std::pow(2.0, j * 10.0 / kBarCount));
    if (b1 > kFftBins - 1) b1 = kFftBins - 1;
    if (b1 <= b0) b1 = b0 + 1;
    // ln n / 2.302585 rather than log10 n: a few sums at a row boundary come
    // out one row apart, and the bars keep the heights they have always had.
    const int n = b1 - b0 + 10;
    bands[j] = {b1, std::log(n) / 2.302585};
    b0 = b1;
  }
  return bands;
}

// Worked out once: the same expressions as in every frame before, so the
// same values.
const std::array<Band, kBarCount>& bands() {
  static const std::array<Band, kBarCount> table = makeBands();
  return table;
}

// Bar height in rows. The level is the square root of the band's share; a
// correctly rounded sqrt gives the heights the power 0.5 gave, for every
// float sum (bench_spectrum_bar_heights checks them all), at a fraction of
// the cost. pow(-inf, 0.5) is +inf where sqrt gives NaN: such a sum keeps its
// full bar. The cap is applied in double before the conversion, so a huge
// level cannot overflow the int; NaN (a negative sum) gives no bar.
int heightOf(float sum, double divisor) {
  double share = sum / divisor;
  if (share == -std::numeric_limits<double>::infinity()) share = -share;
  const double h = std::sqrt(share) * kImageHeight * 1.7 - 4;
  if (h >= kImageHeight) return kImageHeight;
  if (h > 0) return static_cast<int>(h);
  return 0;
}

void drawBars(std::span<const float, kFftBins> magnitudes, Frame& image) {
  int b0 = 0;
  for (int j = 0; j < kBarCount; ++j) {
    const Band& band = bands()[j];
    float sum = 0;
    for (int k = b0; k < band.end; ++k) sum += magnitudes[k];
    const int h = barHeight(j, sum);
    b0 = band.end;
    // Each row's value is its row number, so the colour table alone gives the
    // bar its gradient.
    for (int r = h - 1; r >= 0; --r)
      std::memset(&image[std::size_t(r) * kImageWidth + kBarPitch * j + 1], r, kBarWidth);
  }
}

}  // namespace

int barHeight(int band, float sum) { return heightOf(sum, bands()[band].divisor); }

Frame barFrame(std::span<const float, kFftBins> magnitudes) {
  Frame image{};
  drawBars(magnitudes, image);
  return image;
}

}  // namespace sonavell::spectrum
