// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/sample_format.h"

#include <bit>

namespace sonavell::audio {

DWORD Format::bytesPerSample() const {
  switch (type) {
    case SampleType::u8: return 1;
    case SampleType::s16: return 2;
    case SampleType::f32: return 4;
  }
  // Reached only by a value outside the enumerators, which counts as 16-bit, in step with flags()
  // returning 0.
  return 2;
}

DWORD Format::flags() const {
  switch (type) {
    case SampleType::u8: return BASS_SAMPLE_8BITS;
    case SampleType::s16: return 0;
    case SampleType::f32: return BASS_SAMPLE_FLOAT;
  }
  return 0;
}

// Looks at the 8-bit and float bits alone, so other flags make no difference; with neither set the
// type is s16.
std::optional<SampleType> sampleTypeOfFlags(DWORD flags) {
  const bool eight = (flags & BASS_SAMPLE_8BITS) != 0;
  const bool flt = (flags & BASS_SAMPLE_FLOAT) != 0;
  if (eight && flt) return std::nullopt;
  if (eight) return SampleType::u8;
  if (flt) return SampleType::f32;
  return SampleType::s16;
}

void toFloat(SampleType type, const uint8_t* bytes, size_t samples, float* out) {
  switch (type) {
    case SampleType::u8:
      // Byte 0 gives -1, 128 gives 0 and 255 gives 0.9921875.
      for (size_t i = 0; i < samples; ++i)
        out[i] = (static_cast<float>(bytes[i]) - 128.0f) / 128.0f;
      return;
    case SampleType::s16:
      for (size_t i = 0; i < samples; ++i) {
        // The int16_t cast restores the sign: bytes 0x00 0x80 join to 0x8000, which is -32768 and
        // becomes -1.0.
        const auto v =
            static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        out[i] = static_cast<float>(v) / 32768.0f;
      }
      return;
    case SampleType::f32:
      for (size_t i = 0; i < samples; ++i) {
        const uint8_t* b = bytes + 4 * i;
        // Each byte is widened before its shift, as b[3] << 24 on a promoted int could reach the
        // sign bit.
        const uint32_t bits = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) |
                              (static_cast<uint32_t>(b[3]) << 24);
        out[i] = std::bit_cast<float>(bits);
      }
      return;
  }
}

}  // namespace sonavell::audio
