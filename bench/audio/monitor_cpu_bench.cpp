// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the live monitor costs on a real sound server (the null sink of
// tools/services.sh): a recording of the sink's monitor at 48000 Hz (the
// sink's own rate) or 22050 Hz (the program's default, which the output
// converts to the sink's), and every rate below on the loop cases,
// 16-bit, for 10 s, its callback doing nothing more (the baseline) or also
// pushing each block into a playing push stream, as the program's monitor
// does (the stream is then tapped and hears every piece). The monitor is heard
// on another sink at the same rate, as a microphone is heard on speakers
// (heard_elsewhere:1), or on the very sink recorded (heard_elsewhere:0),
// whose monitor then carries the echo and the server sends the capture
// more and smaller pieces. Figures:
//   capture_cpu_pct      CPU of the thread that runs the capture callback,
//                        in % of a core
//   capture_wakeups_s    times a second that thread slept and was woken
//   process_cpu_pct      CPU of the whole process (with the monitor: its
//                        output thread and mixer too)
//   blocks_s             blocks delivered a second (10 expected)
// The label names the output that played the monitor. With stock_loop:1
// the connection's thread runs the library's stock pa_mainloop instead of
// ours (server_loop.h), with the same poll function and spacing wait: the
// cases alternate, so the two loops are compared in one run, at every rate
// the program offers, its default first (all but 48000 Hz are converted to
// the sink's rate).
// The callback reads its own thread's figures, so they are exact, not
// sampled in clock ticks.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio.h"
#include "platform/audio/core/output_mixer.h"
#include "platform/audio/pulse/server_loop.h"
#include "tests/support/null_sink.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Sample {
  double at = 0, threadCpu = 0, processCpu = 0;
  long wakeUps = 0, blocks = 0;
};

std::atomic<HSTREAM> monitor{0};
std::atomic<bool> sampleWanted{false};
std::atomic<bool> sampled{false};
std::atomic<long> blocks{0};
Sample last;  // written by the callback before `sampled` is set

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

BOOL onBlock(HRECORD, const void* buffer, DWORD length, void*) {
  if (const HSTREAM s = monitor.load()) {
    BASS_StreamPutData(s, buffer, length);
    BASS_ChannelPlay(s, FALSE);
  }
  const long n = blocks.fetch_add(1) + 1;
  if (sampleWanted.exchange(false)) {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    rusage thread{}, self{};
    getrusage(RUSAGE_THREAD, &thread);
    getrusage(RUSAGE_SELF, &self);
    last = {std::chrono::duration<double>(Clock::now().time_since_epoch()).count(),
            static_cast<double>(cpu.tv_sec) + cpu.tv_nsec / 1e9,
            seconds(self.ru_utime) + seconds(self.ru_stime), thread.ru_nvcsw, n};
    sampled = true;
  }
  return TRUE;
}

// A sink of the benchmark's own, at 48000 Hz like the services' sink, for
// the monitor to be heard on; unloaded with the object. Each one made in a
// run has a name of its own: SDL may still hold the one unloaded before when
// the next comes, and would then list the new one as "... (2)", a name no
// sink of the server's has, so the library's own output would not find it.
class Speakers {
 public:
  Speakers()
      : description_("BenchSpeakers" + std::to_string(++made)),
        sink_("bench_speakers", description_) {}
  ~Speakers() {
    // A sink left behind would be listed beside the next run's and skew
    // what it measures: say so rather than go on quietly.
    if (sink_.pluggedIn() && !sink_.unplug())
      std::fprintf(stderr, "could not unload the benchmark's sink %s\n", description_.c_str());
  }
  // SDL's number of the sink, which the library's output takes; -1 when it
  // does not show within 3 s.
  int device() const {
    BASS_DEVICEINFO info{};
    BASS_RecordGetDeviceInfo(0, &info);  // brings SDL's audio up
    for (int wait = 0; wait < 300; ++wait) {
      for (int n = 0; n < SDL_GetNumAudioDevices(0); ++n)
        if (const char* name = SDL_GetAudioDeviceName(n, 0);
            name != nullptr && description_ == name)
          return n;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

 private:
  static inline int made = 0;
  std::string description_;
  sonavell::test::NullSink sink_;
};

Sample sampleNow() {
  sampled = false;
  sampleWanted = true;
  while (!sampled.load()) std::this_thread::sleep_for(1ms);
  return last;
}

// Arguments: 1 with the monitor, 0 without; 1 heard on a sink of its own;
// 1 on the stock loop; the rate.
void BM_CaptureCost(benchmark::State& state) {
  using sonavell::audio::ServerLoopKind;
  const auto rate = static_cast<DWORD>(state.range(3));
  if (std::getenv("PULSE_SERVER") == nullptr) {
    state.SkipWithError("PULSE_SERVER is unset: start tools/services.sh first");
    return;
  }
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  std::optional<Speakers> speakers;
  int output = -1;
  if (state.range(1) != 0) {
    speakers.emplace();
    output = speakers->device();
    if (output < 0) {
      std::string listed;
      for (int n = 0; n < SDL_GetNumAudioDevices(0); ++n)
        if (const char* name = SDL_GetAudioDeviceName(n, 0))
          listed += std::string(" \"") + name + '"';
      state.SkipWithError(("the benchmark's own sink did not show; SDL lists" + listed).c_str());
      return;
    }
  }
  sonavell::audio::useServerLoop(state.range(2) != 0 ? ServerLoopKind::stock
                                                     : ServerLoopKind::ours);
  if (!BASS_Init(output, 44100, 0, nullptr, nullptr) || !BASS_RecordInit(-1)) {
    state.SkipWithError("no output or capture on the sound server");
    return;
  }
  if (state.range(0) != 0) monitor = BASS_StreamCreate(rate, 2, 0, STREAMPROC_PUSH, nullptr);
  if (BASS_RecordStart(rate, 2, 0, onBlock, nullptr) == 0) {
    state.SkipWithError("the capture did not start");
    return;
  }
  std::this_thread::sleep_for(3s);  // past an idle sink's first stall, and settled
  Sample a, b;
  for (auto _ : state) {
    a = sampleNow();
    std::this_thread::sleep_for(10s);
    b = sampleNow();
  }
  // Which output heard the monitor: ours on the server, or SDL's where ours
  // could not open the sink.
  if (monitor.load() != 0)
    state.SetLabel(std::string("output ") + sonavell::audio::outputBackendName());
  BASS_RecordFree();
  BASS_StreamFree(monitor.exchange(0));
  BASS_Free();
  sonavell::audio::useServerLoop(ServerLoopKind::ours);
  const double span = b.at - a.at;
  state.counters["capture_cpu_pct"] = 100.0 * (b.threadCpu - a.threadCpu) / span;
  state.counters["capture_wakeups_s"] = static_cast<double>(b.wakeUps - a.wakeUps) / span;
  state.counters["process_cpu_pct"] = 100.0 * (b.processCpu - a.processCpu) / span;
  state.counters["blocks_s"] = static_cast<double>(b.blocks - a.blocks) / span;
}
BENCHMARK(BM_CaptureCost)
    ->ArgNames({"monitor", "heard_elsewhere", "stock_loop", "rate"})
    ->Args({0, 1, 0, 48000})
    ->Args({1, 1, 0, 48000})
    ->Args({0, 0, 0, 48000})
    ->Args({1, 0, 0, 48000})
    ->Args({0, 1, 0, 22050})
    ->Args({1, 1, 0, 22050})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Our loop beside the stock one, the monitor on, alternating.
void loopsSideBySide(benchmark::internal::Benchmark* b) {
  b->ArgNames({"monitor", "heard_elsewhere", "stock_loop", "rate"});
  for (const int64_t rate : {22050, 8000, 11025, 16000, 44100, 48000})
    for (const int64_t heardElsewhere : {1, 0})
      for (int round = 0; round < 2; ++round)
        for (const int64_t stock : {0, 1}) b->Args({1, heardElsewhere, stock, rate});
}
BENCHMARK(BM_CaptureCost)->Apply(loopsSideBySide)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
