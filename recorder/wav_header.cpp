// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/wav_header.h"

#include <cmath>

#include "platform/little_endian.h"

namespace sonavell::recorder {
namespace {

// Cut toward zero, as every conversion here does; a value past the field's
// range (a rate no list offers) saturates instead of being undefined.
template <typename T>
T truncated(double v) {
  constexpr double top = static_cast<double>(static_cast<T>(-1));
  if (!(v > 0)) return 0;
  return v >= top ? static_cast<T>(-1) : static_cast<T>(std::trunc(v));
}

}  // namespace

void writeWavHeader(uint8_t* out, uint32_t dataBytes, uint32_t sampleRate, uint16_t bitsPerSample,
                    uint16_t channels) {
  // Byte rate C × B × (R / 8) and block align C × B / 8, in double precision.
  const uint32_t byteRate =
      truncated<uint32_t>(channels * double(bitsPerSample) * (sampleRate / 8.0));
  const uint16_t blockAlign = truncated<uint16_t>(channels * double(bitsPerSample) / 8.0);
  const uint16_t formatTag = bitsPerSample == 32 ? 3 : 1;

  uint8_t* p = putTag(out, "RIFF");
  p = putU32(p, dataBytes + 36);  // the whole image less the 8 bytes so far
  p = putTag(p, "WAVE");
  p = putTag(p, "fmt ");
  p = putU32(p, 16);  // no extension field, also for the float format
  p = putU16(p, formatTag);
  p = putU16(p, channels);
  p = putU32(p, sampleRate);
  p = putU32(p, byteRate);
  p = putU16(p, blockAlign);
  p = putU16(p, bitsPerSample);
  p = putTag(p, "data");
  putU32(p, dataBytes);
}

}  // namespace sonavell::recorder
