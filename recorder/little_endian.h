// Little-endian stores for fixed binary formats, whatever the host's order.
#pragma once

#include <cstdint>
#include <cstring>

namespace sonavell::recorder {

inline uint8_t* putU16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  return out + 2;
}

inline uint8_t* putU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
  return out + 4;
}

// A four-character chunk identifier, without its terminating zero.
inline uint8_t* putTag(uint8_t* out, const char (&tag)[5]) {
  std::memcpy(out, tag, 4);
  return out + 4;
}

}  // namespace sonavell::recorder
