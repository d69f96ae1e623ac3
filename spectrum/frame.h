// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Spectrum frames as plain bytes: a waveform of 512 sample frames or 28 bars
// of an FFT, drawn into a 512 × 96 indexed bitmap. Pure functions of their
// arguments: no audio query, no painting, no module state.
//
// Threading: any thread: pure functions of their arguments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sonavell::spectrum {

inline constexpr int kImageWidth = 512;
inline constexpr int kImageHeight = 96;
inline constexpr std::size_t kImageBytes = std::size_t{kImageWidth} * kImageHeight;
inline constexpr int kBarCount = 28;
inline constexpr int kFftBins = 1024;

// Row r is bytes r × 512 to r × 512 + 511; row 0 is the bottom row on screen.
// Each byte indexes the colour table; 0 is the background.
using Frame = std::array<uint8_t, kImageBytes>;

// Trace values: red for the first, third, ... channel, green for the others.
inline constexpr uint8_t kOddChannelValue = 127;
inline constexpr uint8_t kEvenChannelValue = 1;

// The newest 512 frames of `channels` interleaved channels, one continuous
// trace per channel, later channels drawn over earlier ones. A sample of 0
// lies on row 48, +1 and above on row 0, -1 and below on row 95. A NaN sample
// carries no sound and is drawn as silence.
// `samples` must hold at least channels × 512 floats (std::length_error).
Frame waveformFrame(uint32_t channels, std::span<const float> samples);

// 28 bars from the 1024 magnitudes of a 2048-point FFT. Bar j covers columns
// 18j + 1 to 18j + 17, and each of its rows r holds the value r. A band whose
// sum is negative or NaN shows no bar.
Frame barFrame(std::span<const float, kFftBins> magnitudes);

// Rows of bar `band` (0 to 27) whose bins add up to `sum`: 0 to 96.
int barHeight(int band, float sum);

}  // namespace sonavell::spectrum
