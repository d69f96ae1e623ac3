// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The shared child process ending what it started: a shell line in a group
// of its own ends with every program in it, and a plain child leaves its
// children alone (the case that shows the group is what ends them).
#include "tests/e2e/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace sonavell::e2e {
namespace {

using namespace std::chrono_literals;

// Polls `done` until it holds; false once `limit` has passed, a fallback
// that fails the case rather than hangs it.
template <typename F>
bool waitUntil(F done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Whether `pid` is a process that still runs (a zombie has ended).
bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z' &&
         line[paren + 2] != 'X';
}

class PidFile {
 public:
  PidFile()
      : path_(std::filesystem::temp_directory_path() /
              ("sonavell-child-" + std::to_string(std::random_device{}()))) {}
  ~PidFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }
  pid_t read() const {
    std::ifstream in(path_);
    long pid = -1;
    // Written by `echo`, so whole once its newline is there.
    std::string text;
    if (!std::getline(in, text) || in.eof()) return -1;
    pid = std::stol(text);
    return static_cast<pid_t>(pid);
  }

 private:
  std::filesystem::path path_;
};

struct GroupCase {
  const char* name;
  bool ownProcessGroup;
  bool grandchildEnds;  // with the shell's terminate()
};

class ChildProcessGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ChildProcessGroup, TerminateEndsTheShellsProgramsOnlyWhenItLeadsAGroup) {
  const GroupCase c = GetParam();
  PidFile file;
  ChildOptions options;
  options.ownProcessGroup = c.ownProcessGroup;
  options.stdoutFile = file.path().string();
  // The shell waits on a program of its own, as a pipe's shell does.
  ChildProcess shell({"sh", "-c", "sleep 300 & echo $!; wait"}, options);
  pid_t grandchild = -1;
  ASSERT_TRUE(waitUntil([&] { return (grandchild = file.read()) > 0; }, 30s))
      << "the shell never said its program's PID";
  ASSERT_TRUE(alive(grandchild));

  EXPECT_EQ(shell.terminate(), 128 + SIGTERM);
  if (c.grandchildEnds) {
    EXPECT_TRUE(waitUntil([&] { return !alive(grandchild); }, 30s))
        << "the shell's program outlived it";
  } else {
    // Nothing reached it: it sleeps on, and is ended here, by its PID.
    EXPECT_TRUE(alive(grandchild));
  }
  if (alive(grandchild)) ::kill(grandchild, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Groups, ChildProcessGroup,
                         ::testing::Values(GroupCase{"OwnGroup", true, true},
                                           GroupCase{"SharedGroup", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A group signalled the moment the child is made, before the child itself
// could have set it up: the signal still finds it.
TEST(ChildProcessGroupAtOnce, TerminatedBeforeItRanEndsBySigterm) {
  ChildOptions options;
  options.ownProcessGroup = true;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ChildProcess shell({"sh", "-c", "sleep 300"}, options);
    ASSERT_EQ(shell.terminate(), 128 + SIGTERM);
  }
}

}  // namespace
}  // namespace sonavell::e2e
