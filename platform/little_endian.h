// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Little-endian loads and stores for fixed binary formats (the payload and its
// trailer, the WAV header), whatever the host's byte order.
//
// Threading: any thread: pure functions of their arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace sonavell {

// Reads the four bytes at `at`; the caller has checked that they exist.
inline uint32_t loadU32(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

inline int32_t loadI32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<int32_t>(loadU32(bytes, at));
}

// Stores at `out`, returning the byte after the field.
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

// Appends to `out`.
inline void appendU16(std::vector<uint8_t>& out, uint16_t v) {
  out.resize(out.size() + 2);
  putU16(out.data() + out.size() - 2, v);
}

inline void appendU32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  putU32(out.data() + out.size() - 4, v);
}

inline void appendI32(std::vector<uint8_t>& out, int32_t v) {
  appendU32(out, static_cast<uint32_t>(v));
}

inline void appendTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
  out.resize(out.size() + 4);
  putTag(out.data() + out.size() - 4, tag);
}

}  // namespace sonavell
