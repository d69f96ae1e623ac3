// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How loud one tone is in 16-bit stereo audio: tells whose sound a take
// holds when several sinks play tones of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sonavell::test {

// The amplitude (0 to 1) of `hz` on the left side of 16-bit little-endian
// stereo frames at `rate`, in the loudest 100 ms block among the whole
// blocks of `bytes` (Goertzel's filter, block by block); 0 for none.
double toneLevel(const uint8_t* bytes, size_t size, int hz, int rate);

}  // namespace sonavell::test
