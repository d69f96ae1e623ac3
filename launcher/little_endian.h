// Little-endian loads and stores for the payload and its trailer, whatever the
// host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sonavell::launcher {

// Reads the four bytes at `at`; the caller has checked that they exist.
inline uint32_t loadU32(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

inline int32_t loadI32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<int32_t>(loadU32(bytes, at));
}

inline void appendU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void appendI32(std::vector<uint8_t>& out, int32_t v) {
  appendU32(out, static_cast<uint32_t>(v));
}

}  // namespace sonavell::launcher
