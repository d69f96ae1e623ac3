// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The 44-byte header that turns a take's raw sample bytes into a WAV image:
// RIFF, a 16-byte format chunk, and the data chunk's header.
//
// Threading: any thread: pure functions of their arguments.
#pragma once

#include <cstdint>

namespace sonavell::recorder {

inline constexpr uint32_t kWavHeaderBytes = 44;
// The most sample bytes a header can describe: the RIFF size, D + 36, must
// still fit in 32 bits.
inline constexpr uint32_t kWavMaxDataBytes = 0xFFFFFFFFu - 36;

// Writes the header for `dataBytes` (at most kWavMaxDataBytes) of
// interleaved samples to out[0..44). Format tag 3 (IEEE float) for 32 bits
// per sample, else 1 (PCM).
void writeWavHeader(uint8_t* out, uint32_t dataBytes, uint32_t sampleRate, uint16_t bitsPerSample,
                    uint16_t channels);

}  // namespace sonavell::recorder
