// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The shape of a recording's frames: every recording is stereo, and the
// library's sample flags give the width of a sample.
//
// Threading: any thread: pure functions of their arguments.
#pragma once

#include <cstdint>

namespace sonavell::recorder {

inline constexpr uint32_t kChannels = 2;  // every recording is stereo

// The bytes of one sample in the format `flags` selects: 4 for float, 1 for
// 8-bit, else 2.
uint32_t bytesPerSample(uint32_t flags);
// The bytes of one interleaved frame in the format `flags` selects.
uint32_t frameBytes(uint32_t flags);

}  // namespace sonavell::recorder
