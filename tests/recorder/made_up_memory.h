// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A made-up tree of the kernel's memory files (proc/ and sys/fs/cgroup/) in
// a folder of its own, for reading limits that this machine does not have:
// cgroup v1 and v2, nested levels, strict overcommit. Files are rewritten in
// place, so a reader holding one open sees the new figures, as with the
// kernel's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recorder/memory_room.h"

namespace sonavell::test {

inline constexpr uint64_t kMiB = uint64_t{1} << 20;

class MadeUpMemory {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;
  explicit MadeUpMemory(const Files& files = {});
  ~MadeUpMemory();
  MadeUpMemory(const MadeUpMemory&) = delete;
  MadeUpMemory& operator=(const MadeUpMemory&) = delete;

  // `relative`: a path under the tree's root, such as "proc/meminfo".
  void write(const std::string& relative, const std::string& text);
  recorder::MemorySources sources(std::optional<uint64_t> addressSpaceLimit = {}) const;

  // A process in v1 memory cgroup "/rec" limited to `limit` bytes of which
  // `usage` are in use, on a system with plenty of memory.
  static Files v1(uint64_t limit, uint64_t usage);

 private:
  std::string root_;
};

}  // namespace sonavell::test
