// From a program's start to the runtime entry: unpacking the payload and
// loading the runtime from it, beside the same program with the runtime
// linked in, and beside a process that does nothing.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

extern char** environ;

namespace {

// Starts `program` and waits for it; false unless it exited with status 0.
bool runOnce(const char* program) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startToEntry(benchmark::State& state, const char* program) {
  for (auto _ : state) {
    if (!runOnce(program)) {
      state.SkipWithError("the program did not reach the runtime entry");
      return;
    }
  }
}

void BM_Packed(benchmark::State& state) { startToEntry(state, TO_ENTRY_PACKED); }
void BM_Direct(benchmark::State& state) { startToEntry(state, TO_ENTRY_DIRECT); }
void BM_EmptyProcess(benchmark::State& state) { startToEntry(state, "/bin/true"); }

BENCHMARK(BM_Packed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EmptyProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  // The payload unpacks into a temporary directory of the benchmark's own.
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/launcher-bench.XXXXXX";
  if (!mkdtemp(dir.data())) return 1;
  setenv("TMPDIR", dir.c_str(), 1);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
