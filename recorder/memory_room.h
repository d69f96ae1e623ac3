// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How much more memory this process may take before a limit stops it: its
// memory cgroup's limit at every level up the hierarchy (cgroup v1, with
// its memory-and-swap limit, or v2), the memory the system still has, and,
// where the system commits strictly (overcommit mode 2), what may still be
// committed. With overcommit a limit is met at a page fault, where the
// kernel ends the process; so the take asks here before it grows, instead
// of learning from a refused commit.
//
// Threading: open() on any one thread; available() on any thread, without
// allocating (a few reads of small files the object keeps open), so the
// capture thread may ask as the take grows. addressSpaceLeft() allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavell::recorder {

inline constexpr uint64_t kNoMemoryLimit = UINT64_MAX;

// Where the limits are read from: the system's own files, or a made-up tree
// of them in tests.
struct MemorySources {
  std::string root = "/";  // holds proc/ and sys/
  // The process's address-space limit (RLIMIT_AS); nothing when unlimited.
  std::optional<uint64_t> addressSpaceLimit;

  static MemorySources ofThisProcess();
};

class MemoryRoom {
 public:
  // Finds the process's cgroup and the files to watch. Limits that cannot be
  // read are not known, and count as no limit.
  static std::unique_ptr<MemoryRoom> open(const MemorySources& sources);
  ~MemoryRoom();
  MemoryRoom(const MemoryRoom&) = delete;
  MemoryRoom& operator=(const MemoryRoom&) = delete;

  // Bytes the process may still take now: the smallest room of every limit
  // known; kNoMemoryLimit when none is.
  uint64_t available() const;
  // Address space still free under RLIMIT_AS (the limit less what is mapped
  // now); nothing when there is no such limit.
  std::optional<uint64_t> addressSpaceLeft() const;
  // The cgroup levels watched, for tests and diagnostics: each one's limit.
  std::vector<uint64_t> cgroupLimits() const;

 private:
  MemoryRoom() = default;
  struct Level {
    uint64_t limit;
    int usage;                // the level's usage file
    int stat;                 // its memory.stat, for what may be reclaimed; -1: none
    const char* reclaimable;  // the field of memory.stat that may be reclaimed
  };
  uint64_t levelRoom(const Level& level) const;
  uint64_t systemRoom() const;

  std::vector<Level> levels_;
  int meminfo_ = -1;
  bool strictCommit_ = false;
  std::string status_;  // proc/self/status, for the mapped size
  std::optional<uint64_t> addressSpaceLimit_;
};

// The parts of reading the files that need no system, named for the tests.
namespace memory_text {

// A limit as the cgroup files write it: a count of bytes, or "max" (v2);
// v1's "unlimited" (the largest count a page counter holds) and anything
// above 2^62 read as kNoMemoryLimit. Nothing for text that is not a limit.
std::optional<uint64_t> limit(std::string_view text);
// The number after `key` in text of "key value" lines (memory.stat), or of
// "Key:   value kB" lines (/proc/meminfo, in bytes then); nothing when the
// key is absent.
std::optional<uint64_t> field(std::string_view text, std::string_view key);
// The process's memory cgroup path from /proc/self/cgroup: the v1 line
// naming the memory controller, or else v2's "0::" line.
struct CgroupPath {
  bool v1 = false;
  std::string path;
};
std::optional<CgroupPath> cgroupPath(std::string_view procSelfCgroup);

}  // namespace memory_text

}  // namespace sonavell::recorder
