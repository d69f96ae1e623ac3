// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// From a program's start to the runtime entry: through the payload on a first
// start (a temporary directory the program has never unpacked into) and on a
// later one (its files already there), beside the same program with the
// runtime linked in, and beside a process that does nothing. With
// SONAVELL_NOEXEC_TMPDIR=DIR, a folder on a file system mounted noexec (as
// root: unshare -m, then mount -t tmpfs -o noexec none DIR in there), also a
// start whose runtime must run from memory, as on a hardened system's /tmp.
//
// Run on a busy machine, the four are interleaved and repeated so that each
// figure sees the same load: by default 10 repetitions in random order; the
// usual Google Benchmark flags override that.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string benchDir;  // everything the benchmark unpacks lives under it

// Starts `program` with TMPDIR set to `tmpdir` and waits for it; false unless
// it exited with status 0.
bool runOnce(const char* program, const std::string& tmpdir) {
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 7) != "TMPDIR=") entries.emplace_back(*e);
  entries.push_back("TMPDIR=" + tmpdir);
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string freshFolder() {
  std::string dir = benchDir + "/first.XXXXXX";
  return mkdtemp(dir.data()) ? dir : std::string();
}

void startToEntry(benchmark::State& state, const char* program, const std::string& tmpdir) {
  for (auto _ : state) {
    if (!runOnce(program, tmpdir)) {
      state.SkipWithError("the program did not reach the runtime entry");
      return;
    }
  }
}

// Each start in a temporary directory of its own, made and removed untimed.
void BM_PackedFirstStart(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string tmpdir = freshFolder();
    state.ResumeTiming();
    const bool reached = runOnce(TO_ENTRY_PACKED, tmpdir);
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove_all(tmpdir, ignored);
    state.ResumeTiming();
    if (!reached) {
      state.SkipWithError("the program did not reach the runtime entry");
      return;
    }
  }
}

// The same temporary directory every time: the files are already unpacked.
void BM_PackedLaterStart(benchmark::State& state) {
  const std::string tmpdir = benchDir + "/later";
  std::filesystem::create_directories(tmpdir);
  if (!runOnce(TO_ENTRY_PACKED, tmpdir)) {
    state.SkipWithError("the program did not reach the runtime entry");
    return;
  }
  startToEntry(state, TO_ENTRY_PACKED, tmpdir);
}

// Nothing of the runtime can be kept there: every start puts it in memory anew.
void BM_PackedNoExecStart(benchmark::State& state, const std::string& tmpdir) {
  startToEntry(state, TO_ENTRY_PACKED, tmpdir);
}

void BM_Direct(benchmark::State& state) { startToEntry(state, TO_ENTRY_DIRECT, benchDir); }
void BM_EmptyProcess(benchmark::State& state) { startToEntry(state, "/bin/true", benchDir); }

BENCHMARK(BM_PackedFirstStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_PackedLaterStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_EmptyProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  const char* base = std::getenv("TMPDIR");
  benchDir = std::string(base && *base ? base : "/tmp") + "/launcher-bench.XXXXXX";
  if (!mkdtemp(benchDir.data())) return 1;

  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=10";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (argc == 1) args.insert(args.end(), {repetitions, interleaving, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (const char* noexec = std::getenv("SONAVELL_NOEXEC_TMPDIR"); noexec && *noexec)
    benchmark::RegisterBenchmark("BM_PackedNoExecStart", BM_PackedNoExecStart, std::string(noexec))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(40);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(benchDir, ignored);
  return 0;
}
