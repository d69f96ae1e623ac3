// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

// Spawns a program with an edited copy of this process's environment and reads its output back
// from two files once it has ended. start hands the process id and file paths to a Started, whose
// wait reaps the process and fills a Finished; run joins the two. Call wait once per process,
// since a reaped id no longer names it. Runs that overlap need different log prefixes, because
// each start truncates its files.
extern char** environ;

namespace sonavell::launcher::testing {

std::string readText(const std::string& path) {
  // A file that cannot be opened reads as an empty string, not as an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Started start(const std::vector<std::string>& args, const Environment& environment,
              const std::string& logPrefix) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : environment) {
    if (value)
      merged[name] = *value;
    else
      merged.erase(name);
  }
  // envp points into these strings, so the vector is filled completely first; growing it
  // afterwards could move them.
  std::vector<std::string> entries;
  for (const auto& [name, value] : merged) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string outPath = logPrefix + ".out", errPath = logPrefix + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, and it returns its error code instead of setting errno. An
  // empty argument list throws at args.at(0).
  int rc = posix_spawn(&pid, args.at(0).c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return Started(pid, outPath, errPath);
}

Started start(const std::string& program, const Environment& environment,
              const std::string& logPrefix) {
  return start(std::vector<std::string>{program}, environment, logPrefix);
}

Finished Started::wait() {
  int raw = 0;
  // A signal handled by this process can interrupt the wait, which is then simply repeated.
  while (waitpid(pid_, &raw, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  Finished f;
  // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137, as a shell reports it.
  f.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  f.out = readText(outPath_);
  f.err = readText(errPath_);
  return f;
}

Finished run(const std::string& program, const Environment& environment,
             const std::string& logPrefix) {
  return start(program, environment, logPrefix).wait();
}

}  // namespace sonavell::launcher::testing
