// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Puts a finished take in the program's take buffer, as a recording that has
// just stopped leaves it: a WAV image of a tone in two channels.
#pragma once

#include <cstdint>
#include <vector>

namespace sonavell::test {

struct TakeRecipe {
  uint32_t sampleRate;
  uint16_t bitsPerSample;  // 8, 16 or 32 (float)
  double seconds;
};

// Interleaved two-channel sample bytes of a full-scale 1 kHz sine on the
// left channel and the same at half scale on the right.
std::vector<uint8_t> toneSamples(const TakeRecipe& recipe);

// The tone, appended in blocks of about 100 ms and completed with its
// header. Returns a copy of the image.
std::vector<uint8_t> makeTake(const TakeRecipe& recipe);

// A copy of what the take buffer holds now.
std::vector<uint8_t> takeBytes();

}  // namespace sonavell::test
