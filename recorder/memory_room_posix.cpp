// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "recorder/memory_room.h"

namespace sonavell::recorder {
namespace {

std::optional<std::string> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int openForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// The whole of a small kernel file, read again from its start without
// allocating: a kernel file shows its current figures at each read from 0.
std::string_view readAgain(int fd, char* buffer, size_t size) {
  if (fd < 0) return {};
  ssize_t n;
  do {
    n = ::pread(fd, buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? std::string_view(buffer, static_cast<size_t>(n)) : std::string_view();
}

std::string parentOf(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? folder : folder.substr(0, slash);
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// memory.stat of v1 lists some 40 figures, /proc/meminfo some 50 lines.
constexpr size_t kStatBytes = 8192;

}  // namespace

MemorySources MemorySources::ofThisProcess() {
  MemorySources sources;
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
    sources.addressSpaceLimit = static_cast<uint64_t>(as.rlim_cur);
  return sources;
}

std::unique_ptr<MemoryRoom> MemoryRoom::open(const MemorySources& sources) {
  std::unique_ptr<MemoryRoom> room(new MemoryRoom);
  std::string root = sources.root;
  if (root.empty() || root.back() != '/') root += '/';
  room->status_ = root + "proc/self/status";
  room->addressSpaceLimit_ = sources.addressSpaceLimit;
  room->meminfo_ = openForReading(root + "proc/meminfo");
  if (const auto mode = slurp(root + "proc/sys/vm/overcommit_memory"))
    room->strictCommit_ = memory_text::limit(*mode) == 2u;

  const auto self = slurp(root + "proc/self/cgroup");
  const auto cgroup = self ? memory_text::cgroupPath(*self) : std::nullopt;
  if (!cgroup) return room;
  // v1 has the memory controller's own hierarchy; v2 one for all, found at
  // the top of the cgroup mount or, on systems that also mount v1, beside it.
  std::string mount = root + (cgroup->v1 ? "sys/fs/cgroup/memory" : "sys/fs/cgroup");
  const char* limitFile = cgroup->v1 ? "/memory.limit_in_bytes" : "/memory.max";
  if (!cgroup->v1 && !exists(mount + "/cgroup.controllers") &&
      exists(root + "sys/fs/cgroup/unified/cgroup.controllers"))
    mount = root + "sys/fs/cgroup/unified";
  std::string folder = mount + (cgroup->path == "/" ? "" : cgroup->path);
  // In a container the path names the host's hierarchy, and the process's
  // own cgroup is the top of what is mounted.
  if (!exists(folder)) folder = mount;

  const char* usageFile = cgroup->v1 ? "/memory.usage_in_bytes" : "/memory.current";
  const char* reclaimable = cgroup->v1 ? "total_inactive_file" : "inactive_file";
  // Each level's limit holds for everything below it, siblings included:
  // every level up to the mount counts. v2's swap limit only adds room, so
  // the take leaves swap alone and counts memory only.
  for (;;) {
    const auto text = slurp(folder + limitFile);
    const auto limit = text ? memory_text::limit(*text) : std::nullopt;
    if (limit && *limit != kNoMemoryLimit)
      room->levels_.push_back({*limit, openForReading(folder + usageFile),
                               openForReading(folder + "/memory.stat"), reclaimable});
    if (cgroup->v1) {
      const auto swapText = slurp(folder + "/memory.memsw.limit_in_bytes");
      const auto swap = swapText ? memory_text::limit(*swapText) : std::nullopt;
      if (swap && *swap != kNoMemoryLimit)
        room->levels_.push_back(
            {*swap, openForReading(folder + "/memory.memsw.usage_in_bytes"), -1, nullptr});
    }
    if (folder.size() <= mount.size()) break;
    folder = parentOf(folder);
  }
  return room;
}

MemoryRoom::~MemoryRoom() {
  for (const Level& level : levels_) {
    if (level.usage >= 0) ::close(level.usage);
    if (level.stat >= 0) ::close(level.stat);
  }
  if (meminfo_ >= 0) ::close(meminfo_);
}

uint64_t MemoryRoom::levelRoom(const Level& level) const {
  char buffer[kStatBytes];
  const auto usage = memory_text::limit(readAgain(level.usage, buffer, sizeof buffer));
  if (!usage || *usage == kNoMemoryLimit) return kNoMemoryLimit;  // unreadable: not known
  uint64_t used = *usage;
  // File pages nobody touched lately go back to their files before the
  // limit is met; what else is used stays.
  if (level.stat >= 0) {
    const auto cache =
        memory_text::field(readAgain(level.stat, buffer, sizeof buffer), level.reclaimable);
    if (cache) used -= std::min(used, *cache);
  }
  return level.limit > used ? level.limit - used : 0;
}

uint64_t MemoryRoom::systemRoom() const {
  char buffer[kStatBytes];
  const std::string_view meminfo = readAgain(meminfo_, buffer, sizeof buffer);
  if (meminfo.empty()) return kNoMemoryLimit;
  uint64_t room = kNoMemoryLimit;
  // MemAvailable counts the caches the system would give up; older kernels
  // do not write it, and only their free memory is sure.
  auto available = memory_text::field(meminfo, "MemAvailable");
  if (!available) available = memory_text::field(meminfo, "MemFree");
  if (available) room = *available;
  if (strictCommit_) {
    const auto limit = memory_text::field(meminfo, "CommitLimit");
    const auto committed = memory_text::field(meminfo, "Committed_AS");
    if (limit && committed) room = std::min(room, *limit > *committed ? *limit - *committed : 0);
  }
  return room;
}

uint64_t MemoryRoom::available() const {
  uint64_t room = systemRoom();
  for (const Level& level : levels_) room = std::min(room, levelRoom(level));
  return room;
}

std::optional<uint64_t> MemoryRoom::addressSpaceLeft() const {
  if (!addressSpaceLimit_) return std::nullopt;
  const auto status = slurp(status_);
  const auto mapped = status ? memory_text::field(*status, "VmSize") : std::nullopt;
  if (!mapped) return std::nullopt;
  return *addressSpaceLimit_ > *mapped ? *addressSpaceLimit_ - *mapped : 0;
}

std::vector<uint64_t> MemoryRoom::cgroupLimits() const {
  std::vector<uint64_t> limits;
  for (const Level& level : levels_) limits.push_back(level.limit);
  return limits;
}

}  // namespace sonavell::recorder
