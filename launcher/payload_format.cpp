// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/payload_format.h"

#include <cstdio>

namespace sonavell::launcher {

void scramble(std::span<uint8_t> body, const ScrambleKey& key) {
  for (size_t k = 0; k < body.size(); ++k) body[k] ^= key[(k + 1) % 4];
}

std::string folderNameFromNumber(uint32_t number) {
  char text[16];
  // The prefix, at most 8 digits and the terminator need 12 of the 16 bytes; 255 gives E_NFF.
  std::snprintf(text, sizeof text, "E_N%X", static_cast<unsigned>(number));
  return text;
}

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

namespace {
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Folds only A to Z, so the result does not depend on the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
}  // namespace

bool isRuntimeName(std::string_view name) {
  return equalsIgnoringAsciiCase(name, "krnln.fnr") || equalsIgnoringAsciiCase(name, "krnln.fne");
}

}  // namespace sonavell::launcher
