// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/recorder/made_up_memory.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sonavell::test {

namespace fs = std::filesystem;

// Keeps a tree of made-up kernel files in a fresh temporary folder, passes its root to the memory
// reader through MemorySources, and removes the folder with the object, so the object has to stay
// alive while files are still being opened under that root.
MadeUpMemory::MadeUpMemory(const Files& files) {
  std::string pattern = (fs::temp_directory_path() / "sonavell-memory.XXXXXX").string();
  // mkdtemp fills in the X's in place, so the real folder name is in pattern only after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("no folder for made-up memory files");
  root_ = pattern;
  for (const auto& [path, text] : files) write(path, text);
}

MadeUpMemory::~MadeUpMemory() {
  // With an error_code, remove_all reports failure without throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void MadeUpMemory::write(const std::string& relative, const std::string& text) {
  const fs::path path = fs::path(root_) / relative;
  fs::create_directories(path.parent_path());
  // The temporary stream closes with this statement, so readers find the text on return.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

recorder::MemorySources MadeUpMemory::sources(std::optional<uint64_t> addressSpaceLimit) const {
  recorder::MemorySources s;
  s.root = root_;
  s.addressSpaceLimit = addressSpaceLimit;
  return s;
}

// With no idle file pages and an unlimited root level, the cgroup's room is exactly limit less
// usage.
MadeUpMemory::Files MadeUpMemory::v1(uint64_t limit, uint64_t usage) {
  const std::string cgroup = "sys/fs/cgroup/memory/rec/";
  return {{"proc/self/cgroup", "4:memory:/rec\n1:cpu:/\n0::/\n"},
          {"proc/meminfo", "MemTotal:       16777216 kB\nMemAvailable:   8388608 kB\n"},
          {"proc/sys/vm/overcommit_memory", "0\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {cgroup + "memory.limit_in_bytes", std::to_string(limit) + "\n"},
          {cgroup + "memory.usage_in_bytes", std::to_string(usage) + "\n"},
          {cgroup + "memory.stat",
           "cache 0\nrss " + std::to_string(usage) + "\ninactive_file 0\ntotal_inactive_file 0\n"}};
}

}  // namespace sonavell::test
