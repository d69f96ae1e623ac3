// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <stdexcept>

#include "spectrum/frame.h"

namespace sonavell::spectrum {
namespace {

// Row of a sample, clamped to the image. The clamp is done in double before
// the conversion: a sample far outside ±1 would not fit an int.
int rowOf(float sample) {
  if (std::isnan(sample)) sample = 0.0f;
  const double v = (1.0 - sample) * kImageHeight / 2;
  if (v < 0) return 0;
  if (v >= kImageHeight) return kImageHeight - 1;
  return static_cast<int>(v);
}

void drawWaveform(uint32_t channels, std::span<const float> samples, Frame& image) {
  if (samples.size() / kImageWidth < channels)
    throw std::length_error("waveform: fewer than channels x 512 samples");
  for (uint32_t c = 0; c < channels; ++c) {
    const uint8_t value = c % 2 == 0 ? kOddChannelValue : kEvenChannelValue;
    int y = 0;
    for (int x = 0; x < kImageWidth; ++x) {
      const int v = rowOf(samples[std::size_t(x) * channels + c]);
      if (x == 0) y = v;
      // The run from one step past the previous column's row through the new
      // row keeps the trace unbroken across steep edges.
      do {
        if (y < v)
          ++y;
        else if (y > v)
          --y;
        image[std::size_t(y) * kImageWidth + x] = value;
      } while (y != v);
    }
  }
}

}  // namespace

Frame waveformFrame(uint32_t channels, std::span<const float> samples) {
  Frame image{};
  drawWaveform(channels, samples, image);
  return image;
}

}  // namespace sonavell::spectrum
