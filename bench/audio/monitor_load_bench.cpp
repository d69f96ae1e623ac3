// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor on a real sound server (tools/services.sh: PulseAudio, or
// PipeWire through pipewire-pulse) for a minute at a time with every core of
// the machine busy, beside the server's own loopback under the same load.
//
// One four-channel null sink holds both ends on one timeline: its front pair
// is the monitor's input (a remap sink whose monitor the program records), its
// rear pair the monitor's output (a remap sink the program plays into). The
// input carries a steady tone on the left and a click a second on the right;
// the server's own recorder takes down the whole sink. What a listener would
// hear as a fault is counted from that recording:
//   breaks           gaps and jumps of the tone's phase in what the monitor
//                    played (audio lost or played twice)
//   in_breaks        the same in the input itself, which the feed or the
//                    recorder may break on a loaded machine: a break there is
//                    the machine's, not the monitor's
//   pitch_off_pct    how far the pitch of the tone's worst 100 ms without a
//                    break was from the input's
//   echo_ms_median   the median delay from a click to its echo
//   echo_ms_max      the longest
//   echoes_30ms      echoes of 30 ms or more
//   drift_ms         the median delay of the last ten clicks less that of the
//                    first ten: how far the delay moved over the minute
//   underflows       how often the server found our output dry meanwhile
//   output_latency_ms  the latency our output kept for the monitor at the
//                    end (widened from 15 ms each time the server ran dry)
//   process_cpu_pct  the process's own CPU (the load is in other processes)
// The load is a busy loop per core, each a process of its own in a session
// of its own at normal priority, as a build in another terminal would be. The
// cases alternate, ours at 22050 Hz (the program's default) and 48000 Hz
// 16-bit, and in the first and the last round the server's loopback at
// latency_msec=20:
//   tools/services.sh run pulseaudio build/bench/audio/bench_audio_monitor_load
//   tools/services.sh run pipewire build/bench/audio/bench_audio_monitor_load
// (SONAVELL_LOAD_SECONDS=30 judges half a minute a case, for a quick look.)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/core/output_mixer.h"
#include "tests/e2e/child_process.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/calls/tone_continuity.h"
#include "tests/support/null_sink.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using sonavell::e2e::ChildOptions;
using sonavell::e2e::ChildProcess;
using sonavell::test::ServerModule;

constexpr int sinkRate = 48000;
constexpr double toneHz = 997;  // no whole number of periods in a block or a piece
constexpr int leadSeconds = 2;  // before the first click: the monitor settles
// A minute, or SONAVELL_LOAD_SECONDS (at least 25) for a quick look.
const int judgedSeconds = [] {
  const char* asked = std::getenv("SONAVELL_LOAD_SECONDS");
  return asked != nullptr ? std::max(25, std::atoi(asked)) : 60;
}();
const int clicks = judgedSeconds;
constexpr int sideClicks = 10;  // the drift: the last ten clicks against the first ten

// Every core busy: a process per core spinning at normal priority, each in a
// session of its own, ended by its PID with the object.
class Load {
 public:
  Load() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const pid_t parent = getpid();
    for (unsigned i = 0; i < cores; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        // Ends with this process, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        setsid();
        volatile uint64_t spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~Load() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// The four-channel sink and the two ends over it, loaded for one case. Each
// case's have descriptions of their own: SDL may still list the ones
// unloaded before when the next come, as "... (2)", which names no sink of
// the server's.
struct LoadSinks {
  explicit LoadSinks(int n)
      : in("LoadIn" + std::to_string(n)),
        out("LoadOut" + std::to_string(n)),
        pair("module-null-sink sink_name=load_pair channels=4 rate=48000"
             " channel_map=front-left,front-right,rear-left,rear-right"
             " sink_properties=device.description=LoadPair"),
        inSink("module-remap-sink sink_name=load_in master=load_pair channels=2 remix=no"
               " master_channel_map=front-left,front-right channel_map=front-left,front-right"
               " sink_properties=device.description=" + in),
        outSink("module-remap-sink sink_name=load_out master=load_pair channels=2 remix=no"
                " master_channel_map=rear-left,rear-right channel_map=front-left,front-right"
                " sink_properties=device.description=" + out) {}
  bool loaded() const { return pair.loaded() && inSink.loaded() && outSink.loaded(); }
  const std::string in, out;

 private:
  ServerModule pair, inSink, outSink;
};

// The input: the tone on the left, a click a second on the right from
// leadSeconds on, 16-bit stereo at the sink's rate.
std::vector<uint8_t> feed() {
  const size_t frames = static_cast<size_t>(sinkRate) * (leadSeconds + judgedSeconds + 1);
  std::vector<uint8_t> bytes(frames * 4);
  const double w = 2.0 * std::numbers::pi * toneHz / sinkRate;
  for (size_t f = 0; f < frames; ++f) {
    const auto tone = static_cast<int16_t>(std::lround(16000.0 * std::sin(w * static_cast<double>(f))));
    const size_t intoSecond = f % sinkRate;
    const auto second = static_cast<int>(f / sinkRate);
    int16_t click = 0;
    if (second >= leadSeconds && second < leadSeconds + clicks && intoSecond < 96)
      click = intoSecond < 48 ? 24000 : -24000;
    for (const auto& [at, v] : {std::pair{0, tone}, std::pair{2, click}}) {
      bytes[4 * f + at] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
      bytes[4 * f + at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
  }
  return bytes;
}

// The frames at which a click starts on one channel.
std::vector<size_t> onsets(const std::vector<float>& side) {
  std::vector<size_t> found;
  size_t quietSince = 0;
  bool first = true;
  for (size_t f = 0; f < side.size(); ++f)
    if (std::abs(side[f]) > 0.3f) {
      if (first || f - quietSince > sinkRate * 3 / 10) found.push_back(f);
      first = false;
      quietSince = f;
    }
  return found;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double processCpuSeconds() {
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(self.ru_utime) + s(self.ru_stime);
}

std::atomic<HSTREAM> monitor{0};

BOOL onBlock(HRECORD, const void* buffer, DWORD length, void*) {
  if (const HSTREAM s = monitor.load()) {
    BASS_StreamPutData(s, buffer, length);
    BASS_ChannelPlay(s, FALSE);
  }
  return TRUE;
}

// Starts whatever plays the input to the output (the program's monitor or
// the server's loopback), given the sinks; stops it when destroyed.
class Player {
 public:
  virtual ~Player() = default;
  virtual bool started() const = 0;
  virtual std::string fault() const { return "the server refused its loopback"; }
};

class OurMonitor final : public Player {
 public:
  OurMonitor(DWORD rate, const LoadSinks& sinks) {
    using sonavell::audio::test::captureDeviceNames;
    using sonavell::audio::test::outputNumber;
    using sonavell::audio::test::waitUntil;
    int capture = -1, output = -1;
    waitUntil(
        [&] {
          const auto names = captureDeviceNames();
          const auto it = std::find(names.begin(), names.end(), "Monitor of " + sinks.in);
          capture = it == names.end() ? -1 : static_cast<int>(it - names.begin());
          return capture >= 0;
        },
        10s);
    waitUntil([&] { return (output = outputNumber(sinks.out)) >= 0; }, 10s);
    if (capture < 0 || output < 0) {
      fault_ = "the sinks did not show as devices";
      return;
    }
    if (!BASS_Init(output, 44100, 0, nullptr, nullptr)) {
      fault_ = "no output on " + sinks.out;
      return;
    }
    initialised_ = true;
    if (!BASS_RecordInit(capture)) {
      fault_ = "no capture of " + sinks.in;
      return;
    }
    monitor = BASS_StreamCreate(rate, 2, 0, STREAMPROC_PUSH, nullptr);
    started_ = monitor.load() != 0 && BASS_RecordStart(rate, 2, 0, onBlock, nullptr) != 0;
    if (!started_) fault_ = "the monitor's stream or capture did not start";
  }
  ~OurMonitor() override {
    BASS_RecordFree();
    BASS_StreamFree(monitor.exchange(0));
    if (initialised_) BASS_Free();
  }
  bool started() const override { return started_; }
  std::string fault() const override { return fault_; }

 private:
  std::string fault_;
  bool initialised_ = false;
  bool started_ = false;
};

class ServerLoopback final : public Player {
 public:
  ServerLoopback()
      : module_("module-loopback source=load_in.monitor sink=load_out latency_msec=20") {
    std::this_thread::sleep_for(1s);  // the loopback settles on its latency
  }
  bool started() const override { return module_.loaded(); }

 private:
  ServerModule module_;
};

// Arguments: 0 for our monitor at `rate`, 1 for the server's loopback.
void BM_MonitorUnderLoad(benchmark::State& state) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    state.SkipWithError("PULSE_SERVER is unset: run under tools/services.sh");
    return;
  }
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  const bool loopback = state.range(0) != 0;
  const auto rate = static_cast<DWORD>(state.range(1));
  const sonavell::audio::test::TempDir dir;
  const fs::path input = dir.path() / "input.raw", heard = dir.path() / "heard.raw";
  {
    const auto bytes = feed();
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  static int cases = 0;
  const LoadSinks sinks(++cases);
  if (!sinks.loaded()) {
    state.SkipWithError("the server refused the benchmark's sinks");
    return;
  }
  double cpu = 0;
  uint64_t underflows = 0;
  size_t latency = 0;
  std::string backend;
  for (auto _ : state) {
    const Load load;
    ChildOptions into;
    into.stdoutFile = heard.string();
    ChildProcess recorder({"parec", "--device=load_pair.monitor", "--rate=48000", "--channels=4",
                           "--channel-map=front-left,front-right,rear-left,rear-right",
                           "--format=float32le", "--latency-msec=20"},
                          into);
    std::unique_ptr<Player> player;
    if (loopback)
      player = std::make_unique<ServerLoopback>();
    else
      player = std::make_unique<OurMonitor>(rate, sinks);
    if (!player->started()) {
      state.SkipWithError(player->fault().c_str());
      return;
    }
    std::this_thread::sleep_for(1s);  // past an idle sink's first stall
    const double cpuFrom = processCpuSeconds();
    ChildOptions from;
    from.stdinFile = input.string();
    ChildProcess feeder({"pacat", "--device=load_in", "--rate=48000", "--channels=2",
                          "--format=s16le", "--latency-msec=200"},
                         from);
    const auto status = feeder.waitFor(std::chrono::seconds(leadSeconds + judgedSeconds + 30));
    cpu = (processCpuSeconds() - cpuFrom) / (leadSeconds + judgedSeconds + 1);
    std::this_thread::sleep_for(300ms);  // the last echo reaches the recording
    if (!loopback) {
      underflows = sonavell::audio::outputUnderflows();
      latency = sonavell::audio::outputMonitorLatencyMs();
      backend = sonavell::audio::outputBackendName();
    }
    player.reset();
    recorder.terminate();
    if (!status || *status != 0) {
      state.SkipWithError("the input's player failed");
      return;
    }
  }

  const std::vector<uint8_t> bytes = sonavell::audio::test::readFile(heard);
  const size_t frames = bytes.size() / 16;
  std::vector<float> channel[4];
  for (auto& c : channel) c.resize(frames);
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < 4; ++c) std::memcpy(&channel[c][f], bytes.data() + 16 * f + 4 * c, 4);
  using sonavell::audio::test::judgeTone;
  const auto heardTone = judgeTone(channel[2], sinkRate, toneHz, 0.3);
  const auto inputTone = judgeTone(channel[0], sinkRate, toneHz, 0.3);
  const auto sent = onsets(channel[1]), echoed = onsets(channel[3]);
  std::vector<double> delays;
  for (size_t c = 0; c < sent.size(); ++c) {
    const size_t next = c + 1 < sent.size() ? sent[c + 1] : SIZE_MAX;
    const auto echo = std::upper_bound(echoed.begin(), echoed.end(), sent[c]);
    if (echo != echoed.end() && *echo < next)
      delays.push_back(1000.0 * static_cast<double>(*echo - sent[c]) / sinkRate);
  }
  if (delays.size() < 2 * sideClicks) {
    state.SkipWithError(("only " + std::to_string(delays.size()) + " clicks came back").c_str());
    return;
  }
  const std::vector<double> firstTen(delays.begin(), delays.begin() + sideClicks);
  const std::vector<double> lastTen(delays.end() - sideClicks, delays.end());
  state.counters["breaks"] = heardTone.breaks;
  state.counters["in_breaks"] = inputTone.breaks;
  state.counters["pitch_off_pct"] = 100.0 * heardTone.worstPitch;
  state.counters["echo_ms_median"] = median(delays);
  state.counters["echo_ms_max"] = *std::max_element(delays.begin(), delays.end());
  state.counters["echoes_30ms"] =
      static_cast<double>(std::count_if(delays.begin(), delays.end(), [](double d) { return d >= 30; }));
  state.counters["drift_ms"] = median(lastTen) - median(firstTen);
  state.counters["echoes"] = static_cast<double>(delays.size());
  state.counters["underflows"] = static_cast<double>(underflows);
  state.counters["process_cpu_pct"] = 100.0 * cpu;
  state.counters["output_latency_ms"] = static_cast<double>(latency);
  std::string label = loopback ? "module-loopback" : "output " + backend;
  if (heardTone.breaks > 0) label += "; " + heardTone.describe();
  state.SetLabel(label);
}

// Ten rounds of a minute at each rate, the server's loopback among them
// (SONAVELL_LOAD_ROUNDS=1: one round, for a quick look).
void rounds(benchmark::internal::Benchmark* b) {
  b->ArgNames({"loopback", "rate"});
  const char* asked = std::getenv("SONAVELL_LOAD_ROUNDS");
  const int count = asked != nullptr ? std::clamp(std::atoi(asked), 1, 100) : 10;
  for (int round = 0; round < count; ++round) {
    b->Args({0, 22050});
    b->Args({0, 48000});
    if (round == 0 || round == count - 1) b->Args({1, sinkRate});
  }
}
BENCHMARK(BM_MonitorUnderLoad)->Apply(rounds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
