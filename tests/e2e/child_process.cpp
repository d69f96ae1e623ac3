// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sonavell::e2e {
namespace {

// An empty path picks the fallback. O_CLOEXEC keeps these descriptors out of the started program;
// the copies dup2 puts on 0, 1 and 2 do not carry the flag, so they survive the exec.
int openOr(const std::string& path, int flags, const char* fallback) {
  return ::open(path.empty() ? fallback : path.c_str(), flags | O_CLOEXEC, 0644);
}

// Folds a wait status into one number as a shell does: exit(3) gives 3, an end by SIGTERM (15)
// gives 128 + 15 = 143.
int decode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (argv.empty()) throw std::invalid_argument("no program to start");
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int in = openOr(options.stdinFile, O_RDONLY, "/dev/null");
  const int out = openOr(options.stdoutFile, O_WRONLY | O_CREAT | O_TRUNC, "/dev/null");
  const int err = options.stderrFile.empty()
                      ? -1
                      : openOr(options.stderrFile, O_WRONLY | O_CREAT | O_TRUNC, "");
  if (in < 0 || out < 0 || (!options.stderrFile.empty() && err < 0))
    throw std::runtime_error("cannot open the redirections of " + argv[0]);

  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // PATH=/bin has the key PATH. An inherited entry that setEnv names is dropped here and added
    // with its new value below, so the old value cannot shadow it.
    const std::string key = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [k, v] : options.setEnv) replaced = replaced || k == key;
    if (!replaced) envStrings.push_back(entry);
  }
  for (const auto& [k, v] : options.setEnv) envStrings.push_back(k + "=" + v);
  std::vector<char*> env;
  // Pointers are taken only once envStrings is complete, since growing the vector may move its
  // strings.
  for (auto& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  // A failed exec ends the child with 127, which the parent sees as an exit status from waitFor,
  // not as an exception. _exit skips the exit handlers and stdio buffers copied from the parent.
  if (pid_ == 0) {
    if (options.ownProcessGroup) ::setpgid(0, 0);
    ::dup2(in, 0);
    ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    ::execvpe(args[0], args.data(), env.data());
    ::_exit(127);
  }
  // Made in the parent as well, so that a signal sent at once finds the
  // group; whichever of the two comes second is a no-op.
  if (options.ownProcessGroup) ::setpgid(pid_, pid_);
  group_ = options.ownProcessGroup;
  ::close(in);
  ::close(out);
  if (err >= 0) ::close(err);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) terminate();
}

bool ChildProcess::running() { return !waitFor(std::chrono::milliseconds(0)); }

// Polls every 5 ms without blocking; a limit of 0 makes one check, which is how running() uses it.
// A child can be reaped only once, so its status is kept in status_ and later calls answer from
// there.
std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds limit) {
  if (status_) return status_;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) return status_ = decode(status);
    if (r < 0 && errno != EINTR) return status_ = -1;
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A negative PID addresses the whole process group. Once the child is reaped its PID may belong to
// another process, so nothing is sent then.
void ChildProcess::signal(int number) {
  if (!status_) ::kill(group_ ? -pid_ : pid_, number);
}

// Waits up to 3 s after each signal; -1 if the child has not been seen to end even then.
int ChildProcess::terminate() {
  if (status_) return *status_;
  signal(SIGTERM);
  if (auto s = waitFor(std::chrono::seconds(3))) return *s;
  signal(SIGKILL);
  return waitFor(std::chrono::seconds(3)).value_or(-1);
}

namespace {

ChildOptions inAGroupOfItsOwn() {
  ChildOptions options;
  options.ownProcessGroup = true;
  return options;
}

}  // namespace

ShellLine::ShellLine(const std::string& line)
    : ChildProcess({"sh", "-c", line}, inAGroupOfItsOwn()) {}

std::string runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "sonavell-e2e-out.XXXXXX").string();
  // mkstemp writes the unique name over the X's in place, so name is valid as long as pattern.
  char* name = pattern.data();
  const int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  int status = -1;
  {
    ChildOptions options;
    options.stdoutFile = name;
    ChildProcess child(argv, options);
    // -2 marks the time running out; decode gives -1 or a number from 0 up, so the two cannot be
    // confused.
    status = child.waitFor(limit).value_or(-2);
    if (status == -2) child.terminate();
  }
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(name);
  if (status != 0)
    throw std::runtime_error(argv[0] + (status == -2
                                            ? " did not finish in time"
                                            : " failed with status " + std::to_string(status)));
  return text.str();
}

}  // namespace sonavell::e2e
