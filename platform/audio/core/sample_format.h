// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The three sample types a channel holds, and their conversion to floats.
// Samples are read byte by byte as little-endian, whatever the host.
//
// Threading: any thread: pure functions of their arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/audio.h"

namespace sonavell::audio {

enum class SampleType { u8, s16, f32 };

struct Format {
  DWORD rate = 0;
  DWORD channels = 0;
  SampleType type = SampleType::s16;

  DWORD bytesPerSample() const;
  DWORD frameBytes() const { return bytesPerSample() * channels; }
  DWORD flags() const;  // BASS_SAMPLE_8BITS, BASS_SAMPLE_FLOAT or 0
};

// The sample type of BASS_SAMPLE_* flags; nullopt when both are given.
std::optional<SampleType> sampleTypeOfFlags(DWORD flags);

// Converts `samples` samples (not frames) of `type` at `bytes` to floats in
// -1..1 (8-bit: (b - 128) / 128, 16-bit: s / 32768, float: as stored).
void toFloat(SampleType type, const uint8_t* bytes, size_t samples, float* out);

// Largest channel count a channel may have.
inline constexpr DWORD maxChannels = 8;

// Whether a recording or a stream may be made at `rate` Hz with `channels`:
// 1000 to 384000 Hz, 1 to maxChannels.
inline bool validRateAndChannels(DWORD rate, DWORD channels) {
  return rate >= 1000 && rate <= 384000 && channels >= 1 && channels <= maxChannels;
}

}  // namespace sonavell::audio
