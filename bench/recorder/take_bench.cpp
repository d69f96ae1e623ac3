// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The take buffer against its baselines: appending capture blocks (a first
// take and a later one, and one that watches the memory limits as the
// program's takes do) next to a plain memcpy into memory allocated up
// front, completing a small and a large take, and the resident memory a
// large take costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "recorder/memory_room.h"
#include "recorder/take_buffer.h"

namespace {

using sonavell::recorder::TakeBuffer;

constexpr uint32_t kBlock = 17640;  // 100 ms of 44.1 kHz 16-bit stereo
constexpr size_t kTake = size_t{256} << 20;
constexpr size_t kBlocksPerTake = kTake / kBlock;

// A new take of 256 MiB per iteration in the same buffer, as every take
// after a session's first: written over the last take's pages.
void BM_TakeAppend(benchmark::State& state) {
  std::vector<uint8_t> block(kBlock, 0x5A);
  TakeBuffer take;
  for (auto _ : state) {
    take.empty();
    for (size_t i = 0; i < kBlocksPerTake; ++i) take.append(block.data(), kBlock);
    take.complete(44100, 16, 2);
    benchmark::DoNotOptimize(take.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlocksPerTake * kBlock));
}
BENCHMARK(BM_TakeAppend)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same later takes watching this machine's memory limits as every take
// of the program does: its cgroup's usage and the system's available memory
// read a commit step ahead.
void BM_TakeAppendWatchingMemory(benchmark::State& state) {
  std::vector<uint8_t> block(kBlock, 0x5A);
  TakeBuffer take;
  const auto sources = sonavell::recorder::MemorySources::ofThisProcess();
  for (auto _ : state) {
    take.watchMemory(sonavell::recorder::MemoryRoom::open(sources));
    take.empty();
    for (size_t i = 0; i < kBlocksPerTake; ++i) take.append(block.data(), kBlock);
    take.complete(44100, 16, 2);
    benchmark::DoNotOptimize(take.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlocksPerTake * kBlock));
}
BENCHMARK(BM_TakeAppendWatchingMemory)->Unit(benchmark::kMillisecond)->MinTime(3);

// One look at the memory limits, as the capture thread makes one every few
// MiB of take.
void BM_MemoryRoomLook(benchmark::State& state) {
  const auto room =
      sonavell::recorder::MemoryRoom::open(sonavell::recorder::MemorySources::ofThisProcess());
  state.counters["cgroup_levels"] = double(room->cgroupLimits().size());
  for (auto _ : state) benchmark::DoNotOptimize(room->available());
}
BENCHMARK(BM_MemoryRoomLook)->Unit(benchmark::kMicrosecond);

// A session's first take of 256 MiB: every page is committed and faulted in
// fresh, and the system clears each one first.
void BM_TakeAppendFirstTake(benchmark::State& state) {
  std::vector<uint8_t> block(kBlock, 0x5A);
  for (auto _ : state) {
    TakeBuffer take;
    take.empty();
    for (size_t i = 0; i < kBlocksPerTake; ++i) take.append(block.data(), kBlock);
    benchmark::DoNotOptimize(take.data());
    state.PauseTiming();  // giving the reservation back is not the capture's cost
    take.release();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlocksPerTake * kBlock));
}
BENCHMARK(BM_TakeAppendFirstTake)->Unit(benchmark::kMillisecond)->MinTime(3);

// Baseline: memcpy of the same blocks into a buffer of the same size,
// allocated and touched once before the loop, so no iteration meets a fresh
// page.
void BM_MemcpyPreallocated(benchmark::State& state) {
  std::vector<uint8_t> block(kBlock, 0x5A);
  std::vector<uint8_t> buffer(kTake);
  for (auto _ : state) {
    for (size_t i = 0; i < kBlocksPerTake; ++i)
      std::memcpy(buffer.data() + i * kBlock, block.data(), kBlock);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlocksPerTake * kBlock));
}
BENCHMARK(BM_MemcpyPreallocated)->Unit(benchmark::kMillisecond)->MinTime(3);

// Baseline: the same memcpy into a buffer of the same size allocated up
// front for each take, which, like a new take, starts on fresh pages.
void BM_MemcpyFreshBuffer(benchmark::State& state) {
  std::vector<uint8_t> block(kBlock, 0x5A);
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kTake]);
    for (size_t i = 0; i < kBlocksPerTake; ++i)
      std::memcpy(buffer.get() + i * kBlock, block.data(), kBlock);
    benchmark::DoNotOptimize(buffer.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlocksPerTake * kBlock));
}
BENCHMARK(BM_MemcpyFreshBuffer)->Unit(benchmark::kMillisecond)->MinTime(3);

// Completing a take of state.range(0) MiB: only the header is written. Timed
// by hand around complete() alone, since filling the take between
// iterations costs far more than what is measured.
void BM_TakeComplete(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) << 20;
  std::vector<uint8_t> block(1 << 20, 0x11);
  TakeBuffer take;
  for (auto _ : state) {
    take.empty();
    for (size_t done = 0; done < bytes; done += block.size())
      take.append(block.data(), uint32_t(block.size()));
    const auto start = std::chrono::steady_clock::now();
    take.complete(44100, 16, 2);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(take.data());
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_TakeComplete)
    ->Arg(1)
    ->Arg(1024)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);

// Completing a 1 MiB take written over a 64 MiB one: the worst case, where
// the rest of the large page it ends in is cleared by hand.
void BM_TakeCompleteAfterALongerTake(benchmark::State& state) {
  std::vector<uint8_t> block(1 << 20, 0x11);
  TakeBuffer take;
  for (auto _ : state) {
    take.empty();
    for (int i = 0; i < 64; ++i) take.append(block.data(), uint32_t(block.size()));
    take.complete(44100, 16, 2);
    take.empty();
    take.append(block.data(), uint32_t(block.size()));
    const auto start = std::chrono::steady_clock::now();
    take.complete(44100, 16, 2);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(take.data());
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_TakeCompleteAfterALongerTake)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);

double microsecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// A take of range(1) MiB recorded right after one of range(0) MiB, in every
// order: what the user waits for is the start (empty) and the stop
// (complete) of the second take. The earlier take's memory is given back
// afterwards in 8 MiB steps, as the program posts them to the window thread
// after a stop; the longest step is reported beside the two, and the whole
// give-back as the old cost of the stop (give_back_all_us).
void BM_TakeStopInEveryOrder(benchmark::State& state) {
  const size_t before = size_t(state.range(0)) << 20;
  const size_t after = size_t(state.range(1)) << 20;
  std::vector<uint8_t> block(1 << 20, 0x11);
  auto fill = [&](TakeBuffer& take, size_t bytes) {
    for (size_t done = 0; done < bytes; done += block.size())
      take.append(block.data(), uint32_t(block.size()));
  };
  TakeBuffer take;
  double startUs = 0, stepUs = 0, allUs = 0;
  for (auto _ : state) {
    take.empty();
    fill(take, before);
    take.complete(44100, 16, 2);
    while (take.giveBackSome(size_t{8} << 20)) {
    }
    auto t = std::chrono::steady_clock::now();
    take.empty();
    startUs = std::max(startUs, microsecondsSince(t));
    fill(take, after);
    const auto start = std::chrono::steady_clock::now();
    take.complete(44100, 16, 2);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    benchmark::DoNotOptimize(take.data());
    const auto all = std::chrono::steady_clock::now();
    for (bool more = true; more;) {
      t = std::chrono::steady_clock::now();
      more = take.giveBackSome(size_t{8} << 20);
      stepUs = std::max(stepUs, microsecondsSince(t));
    }
    allUs = std::max(allUs, microsecondsSince(all));
  }
  state.counters["start_max_us"] = startUs;
  state.counters["give_back_step_max_us"] = stepUs;
  state.counters["give_back_all_max_us"] = allUs;
}
BENCHMARK(BM_TakeStopInEveryOrder)
    ->ArgNames({"before_MiB", "MiB"})
    ->Args({64, 1})  // small after large
    ->Args({1024, 1})
    ->Args({1, 64})  // large after small
    ->Args({1, 1024})
    ->Args({1, 1})  // same size
    ->Args({64, 64})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);

long residentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

// Peak resident memory with a 1 GiB take, against the target's bound of
// 1.02 × the take + 16 MiB. Counters in MiB.
void BM_TakePeakResident1GiB(benchmark::State& state) {
  const size_t bytes = size_t{1} << 30;
  std::vector<uint8_t> block(kBlock, 0x33);
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak restarts from here
    const long before = residentKb("VmRSS:");
    TakeBuffer take;
    take.empty();
    for (size_t done = 0; done + kBlock <= bytes; done += kBlock) take.append(block.data(), kBlock);
    take.complete(44100, 16, 2);
    state.counters["take_MiB"] = double(take.length()) / (1 << 20);
    state.counters["peak_growth_MiB"] = double(residentKb("VmHWM:") - before) / 1024;
    state.counters["growth_MiB"] = double(residentKb("VmRSS:") - before) / 1024;
    state.counters["bound_MiB"] = 1.02 * double(take.length()) / (1 << 20) + 16;
  }
}
BENCHMARK(BM_TakePeakResident1GiB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
