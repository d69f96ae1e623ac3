// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Small file systems that fail the way real disks do, for tests of writing
// files: a tmpfs of a few kilobytes that fills up, one mounted read-only,
// which refuses writes even to root (permission bits do not stop root), and
// one mounted noexec, from which no code may be run (hardened systems' /tmp).
//
// The mounts live in a mount namespace of the test process's own, entered
// before main() while the process still has one thread (the kernel refuses a
// threaded process), so a crashed test leaves nothing mounted behind.
#pragma once

#include <cstddef>
#include <string>

namespace sonavell::testing {

// Empty when scratch mounts can be made here; otherwise why not (not root,
// no mount namespaces), for GTEST_SKIP.
const std::string& scratchMountsUnavailable();

// A fresh tmpfs on a new empty folder, unmounted and removed on destruction.
class ScratchMount {
 public:
  enum class Mode { Writable, ReadOnly, NoExec };
  // `kilobytes`: the size of the file system.
  ScratchMount(size_t kilobytes, Mode mode);
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // Turns the mounted file system read-only (after the test has put files in it).
  bool makeReadOnly();
  // Fills what is free with one file, so the next write finds the disk full.
  bool fill();

 private:
  std::string path_;
  std::string error_;
  bool ok_ = false;
  bool mounted_ = false;
};

}  // namespace sonavell::testing
