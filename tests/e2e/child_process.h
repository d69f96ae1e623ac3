// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A program the test starts and owns: its PID, its output in files, and an
// end that waits for it. Only processes started here are ever signalled.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonavell::e2e {

struct ChildOptions {
  std::vector<std::pair<std::string, std::string>> setEnv;  // on top of this process's environment
  std::string stdinFile;                                    // empty: /dev/null
  std::string stdoutFile;                                   // empty: /dev/null
  std::string stderrFile;                                   // empty: this process's stderr
  // The child leads a process group of its own, and signal() and terminate()
  // reach the whole group: a shell line (`sh -c "a | b"`) ends with every
  // program it started, not the shell alone.
  bool ownProcessGroup = false;
};

class ChildProcess {
 public:
  // Starts argv[0] (looked up in PATH) with the arguments; throws on failure to start.
  ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~ChildProcess();  // terminates the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status, or nothing if it has not ended within the time.
  std::optional<int> waitFor(std::chrono::milliseconds limit);
  void signal(int number);  // nothing once the child has been waited for
  // SIGTERM, then SIGKILL after a grace time; returns the exit status.
  int terminate();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool group_ = false;
};

// A shell line (`sh -c "a | b"`) in a process group of its own, so that its
// end reaches every program the line started: a player the server moved to
// another sink, or a recorder behind a redirection. Its standard input and
// output are /dev/null unless the line redirects them; its errors go to
// this process's.
class ShellLine : public ChildProcess {
 public:
  explicit ShellLine(const std::string& line);
};

// Runs a short command to its end and returns its standard output; throws if
// it does not exit with status 0 within the time.
std::string runCommand(const std::vector<std::string>& argv,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace sonavell::e2e
