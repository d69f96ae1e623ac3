// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/audio/wav_image.h"

#include "platform/little_endian.h"

namespace sonavell::audio::test {

// Builds a stereo WAV file in memory, a fixed header followed by the untouched sample bytes, with
// each size and rate field worked out from the arguments.
std::vector<uint8_t> wavImage(const std::vector<uint8_t>& data, int rate, int bytesPerSample) {
  const auto size = static_cast<uint32_t>(data.size());
  const uint16_t channels = 2;
  const auto bits = static_cast<uint16_t>(8 * bytesPerSample);
  std::vector<uint8_t> out;
  appendTag(out, "RIFF");
  // 36 is the header left after this field: 4 for WAVE, 24 for the format chunk, 8 for the data
  // chunk's head.
  appendU32(out, size + 36);
  appendTag(out, "WAVE");
  appendTag(out, "fmt ");
  appendU32(out, 16);
  appendU16(out, bits == 32 ? 3 : 1);
  appendU16(out, channels);
  appendU32(out, static_cast<uint32_t>(rate));
  appendU32(out, static_cast<uint32_t>(rate) * channels * bits / 8);  // byte rate
  appendU16(out, static_cast<uint16_t>(channels * bits / 8));         // block align
  appendU16(out, bits);
  appendTag(out, "data");
  appendU32(out, size);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace sonavell::audio::test
