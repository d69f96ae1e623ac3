// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// An hour-long recording at 48000 Hz, 32-bit float, as fast as the capture
// path takes it: SDL's disk driver reads numbered frames from a pipe with no
// pacing, the real audio library hands them to the capture callback, the take
// holds them, and the main window's recording timer draws the bar spectrum
// every 30 ms on the real runtime meanwhile. The run fails if any frame is
// lost, repeated or out of order, or if memory grows by more than the take
// and a fixed allowance. Beside it, the baseline: the same hour appended to
// the take directly, with no driver, window or spectrum.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/image.h"
#include "platform/audio/calls/testing.h"
#include "recorder/take.h"
#include "tests/support/runtime_session.h"
#include "app/windows/main_window.h"

// The main window's controls, by their roles.
namespace main_window = sonavell::app::main_window;

namespace {

namespace fs = std::filesystem;
using namespace sonavell;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrameBytes = 8;  // two float channels
constexpr uint64_t kHourFrames = uint64_t(kRate) * 3600;
constexpr uint32_t kChunkFrames = 4800;
constexpr uint64_t kAllowance = 64ull << 20;  // what memory may grow by beyond the take

// Frame n carries its own number: the low and the high 16 bits, each as a
// fraction of 2^16, which a float holds exactly.
void numberFrames(uint64_t first, uint32_t count, float* out) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t n = first + i;
    out[2 * i] = float(n & 0xffff) / 65536.0f;
    out[2 * i + 1] = float((n >> 16) & 0xffff) / 65536.0f;
  }
}

uint64_t frameNumber(const uint8_t* frame) {
  float l = 0, r = 0;
  std::memcpy(&l, frame, 4);
  std::memcpy(&r, frame + 4, 4);
  return uint64_t(l * 65536.0f) | uint64_t(r * 65536.0f) << 16;
}

// The first frame of the take's samples whose number is not its place, or
// `frames` when every one is in place.
uint64_t firstMisplaced(const uint8_t* samples, uint64_t frames) {
  for (uint64_t k = 0; k < frames; ++k)
    if (frameNumber(samples + k * kFrameBytes) != (k & 0xffffffffull)) return k;
  return frames;
}

uint64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

void report(benchmark::State& state, double wallSeconds, uint64_t frames, uint64_t growth,
            uint64_t takeBytes) {
  state.counters["audio_s"] = double(frames) / kRate;
  state.counters["times_real_time"] = double(frames) / kRate / wallSeconds;
  state.counters["take_MiB"] = double(takeBytes) / (1 << 20);
  state.counters["rss_growth_MiB"] = double(growth) / (1 << 20);
  state.counters["growth_beyond_take_MiB"] = (double(growth) - double(takeBytes)) / (1 << 20);
}

// Feeds numbered frames into the pipe until the reader goes away or it is told to stop.
void feed(const fs::path& pipe, std::atomic<bool>& stop) {
  std::FILE* out = std::fopen(pipe.c_str(), "wb");
  if (!out) return;
  std::vector<float> chunk(2 * kChunkFrames);
  for (uint64_t n = 0; !stop.load(std::memory_order_relaxed); n += kChunkFrames) {
    numberFrames(n, kChunkFrames, chunk.data());
    if (std::fwrite(chunk.data(), 4, chunk.size(), out) != chunk.size()) break;  // reader closed
  }
  std::fclose(out);
}

void BM_HourThroughCaptureWithBarSpectrum(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("sonavell-soak-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path pipe = dir / "frames";
  if (mkfifo(pipe.c_str(), 0600) != 0) {
    state.SkipWithError("cannot make the pipe");
    return;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", pipe.c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);  // no pacing: as fast as the path goes
  audio::testing::restartAudio();

  for (auto _ : state) {
    test::RuntimeSession session(*sonavell_image());
    session.runtime().setSelectedIndex(main_window::kRateList, 5);                               // 48000 Hz
    session.runtime().setSelectedIndex(main_window::kFormatList, 2);                               // 32 Bit float
    QTest::mouseClick(session.widget<QAbstractButton>(main_window::kBarsRadio), Qt::LeftButton);  // bars
    std::atomic<bool> stop{false};
    std::thread feeder(feed, pipe, std::ref(stop));
    const uint64_t before = residentBytes();
    const auto start = std::chrono::steady_clock::now();

    QTest::mouseClick(session.widget<QAbstractButton>(main_window::kRecordButton), Qt::LeftButton);
    const uint64_t hourBytes = kHourFrames * kFrameBytes;
    test::RuntimeSession::pumpUntil([&] { return recorder::take::length() >= hourBytes; }, 3600 * 1000);
    QTest::mouseClick(session.widget<QAbstractButton>(main_window::kRecordButton),
                      Qt::LeftButton);  // stop: completes the take
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    feeder.join();

    const uint64_t after = residentBytes();
    const uint64_t takeBytes = recorder::take::length();
    const uint64_t frames = (takeBytes - 44) / kFrameBytes;
    const uint64_t growth = after > before ? after - before : 0;
    report(state, wall, frames, growth, takeBytes);
    const uint64_t misplaced = firstMisplaced(recorder::take::data() + 44, frames);
    if (frames < kHourFrames)
      state.SkipWithError("the take ended before the hour");
    else if (misplaced != frames)
      state.SkipWithError(
          ("frame " + std::to_string(misplaced) + " is out of place: lost, repeated or reordered")
              .c_str());
    else if (growth > takeBytes + kAllowance)
      state.SkipWithError("memory grew by more than the take");
    session.close();
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_HourThroughCaptureWithBarSpectrum)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_HourAppendedDirectly(benchmark::State& state) {
  std::vector<float> chunk(2 * kChunkFrames);
  for (auto _ : state) {
    recorder::take::empty();
    recorder::take::setFrameBytes(kFrameBytes);
    const uint64_t before = residentBytes();
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t n = 0; n < kHourFrames; n += kChunkFrames) {
      numberFrames(n, kChunkFrames, chunk.data());
      recorder::take::append(chunk.data(), kChunkFrames * kFrameBytes);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    recorder::take::complete(kRate, 32, 2);
    const uint64_t takeBytes = recorder::take::length();
    const uint64_t frames = (takeBytes - 44) / kFrameBytes;
    const uint64_t after = residentBytes();
    report(state, wall, frames, after > before ? after - before : 0, takeBytes);
    if (firstMisplaced(recorder::take::data() + 44, frames) != frames)
      state.SkipWithError("the take is out of order");
    recorder::take::empty();
  }
}
BENCHMARK(BM_HourAppendedDirectly)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);  // the feeder learns of the closed pipe from its write
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
