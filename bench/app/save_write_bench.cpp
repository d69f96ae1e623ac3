// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a take: the whole-file write through a temporary and a rename,
// beside writing the same bytes straight over the file, with and without
// flushing them to the disk. Each run replaces an existing file, as a second
// save under the same name does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/file_write.h"

namespace fs = std::filesystem;

namespace {

struct Target {
  fs::path folder, file;
  std::vector<std::byte> bytes;
  explicit Target(size_t size) : bytes(size, std::byte{0x5a}) {
    folder = fs::temp_directory_path() / ("sonavell-bench-save-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    file = folder / "Record.wav";
  }
  ~Target() { fs::remove_all(folder); }
};

bool plainWrite(const fs::path& path, std::span<const std::byte> bytes, bool flush) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  if (flush) ok = ok && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

void setBytes(benchmark::State& state, size_t size) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_SaveReplacing(benchmark::State& state) {
  Target t(size_t(state.range(0)));
  for (auto _ : state)
    if (!sonavell::platform::writeFileReplacing(t.file, t.bytes))
      state.SkipWithError("write failed");
  setBytes(state, t.bytes.size());
}

void BM_PlainWriteFlushed(benchmark::State& state) {
  Target t(size_t(state.range(0)));
  for (auto _ : state)
    if (!plainWrite(t.file, t.bytes, true)) state.SkipWithError("write failed");
  setBytes(state, t.bytes.size());
}

void BM_PlainWrite(benchmark::State& state) {
  Target t(size_t(state.range(0)));
  for (auto _ : state)
    if (!plainWrite(t.file, t.bytes, false)) state.SkipWithError("write failed");
  setBytes(state, t.bytes.size());
}

// One second of CD-quality stereo, and about a minute of it.
constexpr int64_t kSecond = 176444, kMinute = 10584044;

BENCHMARK(BM_SaveReplacing)
    ->Arg(kSecond)
    ->Arg(kMinute)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainWriteFlushed)
    ->Arg(kSecond)
    ->Arg(kMinute)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainWrite)->Arg(kSecond)->Arg(kMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
