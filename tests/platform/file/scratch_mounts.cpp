// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/file/scratch_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sonavell::testing {
namespace {

// Gives tests tiny tmpfs disks. The process moves into its own mount namespace once, and the
// outcome is kept as a text that is empty on success. Each ScratchMount reads that text first,
// then makes a folder and mounts on it, recording each step that worked so that its destructor
// undoes just those.
std::string enterPrivateNamespace() {
  if (::geteuid() != 0) return "scratch mounts need root";
  if (::unshare(CLONE_NEWNS) != 0)
    return std::string("no private mount namespace: ") + std::strerror(errno);
  // Without this, mounts made here could still propagate to the host's tree.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("cannot make mounts private: ") + std::strerror(errno);
  return {};
}

// Entered during static initialisation, before main() starts any thread.
const std::string unavailable = enterPrivateNamespace();

}  // namespace

const std::string& scratchMountsUnavailable() { return unavailable; }

ScratchMount::ScratchMount(size_t kilobytes, Mode mode) {
  if (!unavailable.empty()) {
    error_ = unavailable;
    return;
  }
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sonavell-mount-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer that ends
  // in a null.
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  path_ = name.data();
  const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
  const unsigned long flags = mode == Mode::NoExec ? MS_NOEXEC : 0;
  if (::mount("tmpfs", path_.c_str(), "tmpfs", flags, options.c_str()) != 0) {
    error_ = std::string("mount tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
  // A failed remount leaves ok_ false but mounted_ true, so the destructor still unmounts.
  ok_ = mode != Mode::ReadOnly || makeReadOnly();
}

bool ScratchMount::makeReadOnly() {
  if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    error_ = std::string("remount read-only: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool ScratchMount::fill() {
  const std::string filler = path_ + "/filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<char> block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Read before close, which may overwrite errno. A loop ended by another error does not count as
  // full.
  const bool full = errno == ENOSPC;
  ::close(fd);
  return full;
}

ScratchMount::~ScratchMount() {
  // The detach works even while a file on the mount is open, and it must come first because a
  // mount point cannot be removed.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) ::rmdir(path_.c_str());
}

}  // namespace sonavell::testing
