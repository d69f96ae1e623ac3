// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the limits' texts; the files themselves are opened and read in
// memory_room_posix.cpp.
#include "recorder/memory_room.h"

#include <charconv>

namespace sonavell::recorder::memory_text {
namespace {

// v1 writes "no limit" as the largest page count times the page size, just
// under 2^63; no real limit comes near this.
constexpr uint64_t kUnlimitedFrom = uint64_t{1} << 62;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Without this the newline that ends a file's text would keep "max" from comparing equal in
  // limit().
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Reads decimal digits from the very start: a leading blank or a sign gives nothing, so callers
// trim first. A count too large for 64 bits gives nothing as well. `rest` receives what follows
// the digits, for the caller to judge.
std::optional<uint64_t> number(std::string_view s, std::string_view* rest = nullptr) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end == s.data()) return std::nullopt;
  if (rest) *rest = s.substr(static_cast<size_t>(end - s.data()));
  return value;
}

}  // namespace

std::optional<uint64_t> limit(std::string_view text) {
  const std::string_view t = trimmed(text);
  if (t == "max") return kNoMemoryLimit;
  std::string_view rest;
  const auto value = number(t, &rest);
  if (!value || !rest.empty()) return std::nullopt;
  return *value >= kUnlimitedFrom ? kNoMemoryLimit : *value;
}

std::optional<uint64_t> field(std::string_view text, std::string_view key) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The key must open the line, so asking for "inactive_file" passes over "total_inactive_file".
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    const bool meminfo = line.starts_with(':');
    if (meminfo) line.remove_prefix(1);
    if (line.empty() || (line.front() != ' ' && line.front() != '\t')) continue;  // a longer key
    std::string_view rest;
    const auto value = number(trimmed(line), &rest);
    if (!value) return std::nullopt;
    // "MemFree:   2048 kB" gives 2048 * 1024 = 2097152. The unit is looked at only after a colon;
    // a product past 64 bits counts as no limit.
    if (meminfo && trimmed(rest) == "kB") {
      if (*value > UINT64_MAX / 1024) return kNoMemoryLimit;
      return *value * 1024;
    }
    return value;
  }
  return std::nullopt;
}

std::optional<CgroupPath> cgroupPath(std::string_view text) {
  std::optional<CgroupPath> v2;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const size_t first = line.find(':');
    // The guard matters: npos + 1 wraps to 0, and the search would start over. Only the first two
    // colons split the line, so "5:cpu,memory:/a:b" keeps "/a:b" as its path.
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (path.empty() || path.front() != '/') continue;
    if (controllers.empty()) {
      // Held back, not returned: a v1 line naming the memory controller may still follow, and it
      // wins.
      if (line.substr(0, first) == "0") v2 = CgroupPath{false, std::string(path)};
      continue;
    }
    // Whole names between commas are compared, so a longer name containing "memory" does not
    // match. The last name ends at the size, which puts c past it and ends the loop.
    for (size_t c = 0; c <= controllers.size();) {
      size_t comma = controllers.find(',', c);
      if (comma == std::string_view::npos) comma = controllers.size();
      if (controllers.substr(c, comma - c) == "memory") return CgroupPath{true, std::string(path)};
      c = comma + 1;
    }
  }
  return v2;
}

}  // namespace sonavell::recorder::memory_text
