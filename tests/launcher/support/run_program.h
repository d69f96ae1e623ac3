// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Running a program as its own process with a chosen environment, its
// standard output and error kept in files.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonavell::launcher::testing {

struct Finished {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  std::string out, err;
};

// Variables to set, or (nullopt) to remove, on top of this process's environment.
using Environment = std::map<std::string, std::optional<std::string>>;

class Started {
 public:
  Started(pid_t pid, std::string outPath, std::string errPath)
      : pid_(pid), outPath_(std::move(outPath)), errPath_(std::move(errPath)) {}
  Finished wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
  std::string outPath_, errPath_;
};

// `logPrefix` + ".out" / ".err" receive the program's output. argv[0] is the
// program's path.
Started start(const std::vector<std::string>& argv, const Environment& environment,
              const std::string& logPrefix);
Started start(const std::string& program, const Environment& environment,
              const std::string& logPrefix);
Finished run(const std::string& program, const Environment& environment,
             const std::string& logPrefix);

std::string readText(const std::string& path);

}  // namespace sonavell::launcher::testing
