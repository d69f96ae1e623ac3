// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/size_text.h"

#include <cstdio>

namespace sonavell::app {

// Turns a byte count into short text by picking a unit and then cutting the value to at most two
// decimals with integer arithmetic.
std::string sizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " 字节";
  static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  // 128 bits: a count near 2^64 times 100 must not wrap.
  using Wide = unsigned __int128;
  int k = 0;
  Wide unit = 1024;
  // Moving on at 1000 rather than 1024 keeps the number to three digits: 1023000 bytes stay "999
  // KB", 1024000 become "0.97 MB". The bound on k stops at the last unit.
  while (k < 5 && Wide{bytes} >= 1000 * unit) {
    unit *= 1024;
    ++k;
  }
  char out[32];
  const Wide b = bytes;
  if (b < 10 * unit) {
    const auto hundredths = static_cast<unsigned long long>(b * 100 / unit);
    std::snprintf(out, sizeof out, "%llu.%02llu %s", hundredths / 100, hundredths % 100, units[k]);
  } else if (b < 100 * unit) {
    const auto tenths = static_cast<unsigned long long>(b * 10 / unit);
    std::snprintf(out, sizeof out, "%llu.%llu %s", tenths / 10, tenths % 10, units[k]);
  } else {
    std::snprintf(out, sizeof out, "%llu %s", static_cast<unsigned long long>(b / unit), units[k]);
  }
  return out;
}

}  // namespace sonavell::app
