// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// WAV images for memory-stream cases, in the take's own form: a 44-byte
// header (16-byte format chunk, no further chunk) and the raw samples.
#pragma once

#include <cstdint>
#include <vector>

namespace sonavell::audio::test {

// The image of stereo sample bytes `data` at `rate`, `bytesPerSample` wide
// (1: unsigned 8-bit, 2: signed 16-bit, 4: float).
std::vector<uint8_t> wavImage(const std::vector<uint8_t>& data, int rate, int bytesPerSample);

}  // namespace sonavell::audio::test
