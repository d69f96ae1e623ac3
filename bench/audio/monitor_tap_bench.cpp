// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the live tap (platform/audio/core/live_tap.h) buys beside a plain
// push, on a real sound server (tools/services.sh): the program's monitor as
// the program feeds it (the capture callback pushes each 100 ms block it is
// given into a playing push stream) with the tap on, which lets the stream
// hear each piece of a block as it arrives, and off, where the stream gets
// the block once it is complete. Measured by the echo of a click: clicks
// played into the left side of one null sink, the capture of that side's
// monitor heard on its right side, and one recording of the whole sink's
// monitor holding each click and its echo on one timeline. At every rate and
// format a user can pick, through the library's chosen output and through
// the output in PipeWire's own graph (on PipeWire). The label names the
// output that played.
// Figures:
//   echo_ms_median    the median delay from a click to its echo
//   echo_ms_max       the longest
//   echoes            how many of the clicks came back (all, on a quiet machine)
//   queue_ms_median   what the monitor stream held queued as each block came
//                     (the top of its saw tooth: a piece had just come)
//   underflows        how often the server found our output dry meanwhile
//                     (0 in PipeWire's graph, which cannot tell)
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/calls/testing.h"
#include "platform/audio/core/output_mixer.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/support/null_sink.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int rate = 48000;
constexpr int clicks = 12;

using sonavell::test::ServerModule;

int captureNumber(const std::string& shown) {
  for (DWORD n = 0;; ++n) {
    BASS_DEVICEINFO info{};
    if (!BASS_RecordGetDeviceInfo(n, &info)) return -1;
    if (shown == info.name) return static_cast<int>(n);
  }
}

// Waits up to 5 s for `find` to find its device.
template <typename Find>
int awaitDevice(Find find) {
  for (int tries = 0; tries < 500; ++tries) {
    if (const int n = find(); n >= 0) return n;
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

std::atomic<HSTREAM> monitor{0};
// What the monitor stream held queued when each block came (the capture
// thread's until the capture is freed): the part of the echo that is the
// stream's own queue, sampled at whatever point of its saw tooth a block
// comes.
std::vector<DWORD> queuedAtBlocks;

BOOL onBlock(HRECORD, const void* buffer, DWORD length, void*) {
  if (const HSTREAM s = monitor.load()) {
    const DWORD queued = BASS_StreamPutData(s, buffer, length);
    if (queued != static_cast<DWORD>(-1) && queuedAtBlocks.size() < queuedAtBlocks.capacity())
      queuedAtBlocks.push_back(queued);
    BASS_ChannelPlay(s, FALSE);
  }
  return TRUE;
}

// The frames at which a click starts on one side of a 16-bit stereo recording.
std::vector<size_t> onsets(const std::vector<uint8_t>& bytes, int side) {
  std::vector<size_t> found;
  size_t quietSince = 0;
  bool first = true;
  for (size_t f = 0; 4 * f + 3 < bytes.size(); ++f) {
    const size_t at = 4 * f + 2 * static_cast<size_t>(side);
    const int v = static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
    if (std::abs(v) > 10000) {
      if (first || f - quietSince > rate * 3 / 10) found.push_back(f);
      first = false;
      quietSince = f;
    }
  }
  return found;
}

// One click a second, mono 16-bit, after two seconds of silence.
std::vector<uint8_t> clickFeed() {
  std::vector<uint8_t> feed(2 * rate * (clicks + 2), 0);
  for (int c = 0; c < clicks; ++c)
    for (size_t f = 0; f < 96; ++f) {
      const auto v = static_cast<uint16_t>(f < 48 ? 24000 : -24000);
      const size_t at = 2 * (rate * static_cast<size_t>(c + 2) + f);
      feed[at] = static_cast<uint8_t>(v & 0xFF);
      feed[at + 1] = static_cast<uint8_t>(v >> 8);
    }
  return feed;
}

// The three sinks of one echo measurement, loaded for it and unloaded after,
// named afresh for each: a sink of a name just unloaded may still be listed
// for a while (by SDL, on PipeWire), and would be found in place of the new one.
struct EchoSinks {
  explicit EchoSinks(int n)
      : suffix(std::to_string(n)),
        pair("module-null-sink sink_name=tap_pair" + suffix +
             " channels=2 rate=48000 sink_properties=device.description=TapPair" + suffix),
        left("module-remap-sink sink_name=tap_click" + suffix + " master=tap_pair" + suffix +
             " channels=1 remix=no master_channel_map=front-left channel_map=mono"
             " sink_properties=device.description=TapClick" +
             suffix),
        right("module-remap-sink sink_name=tap_echo" + suffix + " master=tap_pair" + suffix +
              " channels=1 remix=no master_channel_map=front-right channel_map=mono"
              " sink_properties=device.description=TapEcho" +
              suffix) {}
  bool loaded() const { return pair.loaded() && left.loaded() && right.loaded(); }
  std::string suffix;
  ServerModule pair, left, right;
};

// A number for each measurement's sinks.
int nextSinks() {
  static int made = 0;
  return ++made;
}

// Plays the clicks into the click side while the whole pair is recorded,
// and sets the state's figures from the echoes found.
void measureEchoes(benchmark::State& state, const EchoSinks& sinks) {
  const fs::path dir = fs::temp_directory_path() / ("sonavell-tap-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path feed = dir / "clicks.raw", heard = dir / "pair.raw";
  {
    const auto bytes = clickFeed();
    std::ofstream(feed, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  for (auto _ : state) {
    int recorded = -1;
    std::thread recorder([&] {
      recorded = std::system(("timeout " + std::to_string(clicks + 6) + " parec --device=tap_pair" +
                              sinks.suffix +
                              ".monitor --rate=48000 --channels=2"
                              " --format=s16le --latency-msec=20 > " +
                              heard.string())
                                 .c_str());
    });
    std::this_thread::sleep_for(1s);
    const int played =
        std::system(("pacat --device=tap_click" + sinks.suffix +
                     " --rate=48000 --channels=1 --format=s16le --latency-msec=20 " + feed.string())
                        .c_str());
    recorder.join();
    // timeout ends parec at its time with 124; any other end is a recording
    // that failed or stopped early, whose echoes would be no figure.
    if (played != 0 || !WIFEXITED(recorded) || WEXITSTATUS(recorded) != 124) {
      fs::remove_all(dir);
      state.SkipWithError("pacat or parec failed");
      return;
    }
  }
  std::ifstream in(heard, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  fs::remove_all(dir);
  const auto sent = onsets(bytes, 0), echoed = onsets(bytes, 1);
  // Each click's echo is the first onset on the echo side after it and
  // before the next click.
  std::vector<double> delays;
  for (size_t c = 0; c < sent.size(); ++c) {
    const size_t next = c + 1 < sent.size() ? sent[c + 1] : SIZE_MAX;
    const auto echo = std::upper_bound(echoed.begin(), echoed.end(), sent[c]);
    if (echo != echoed.end() && *echo < next)
      delays.push_back(1000.0 * static_cast<double>(*echo - sent[c]) / rate);
  }
  if (delays.empty()) {
    state.SkipWithError("no click came back");
    return;
  }
  std::sort(delays.begin(), delays.end());
  state.counters["echo_ms_median"] = delays[delays.size() / 2];
  state.counters["echo_ms_max"] = delays.back();
  state.counters["echoes"] = static_cast<double>(delays.size());
}

// Arguments: the capture's and the monitor stream's rate and sample flags
// (0: 16-bit, 1: 8-bit, 256: float), as the program opens them; tap, 1 with
// the live tap and 0 with the plain push; pipewire, 0 with the output the
// library chooses (the server's client library) and 1 with the output in
// PipeWire's own graph (SONAVELL_OUTPUT=pipewire; on PulseAudio it opens
// nothing there and the library's choice plays).
void BM_EchoDelay(benchmark::State& state) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    state.SkipWithError("PULSE_SERVER is unset: start tools/services.sh first");
    return;
  }
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  const auto layoutRate = static_cast<DWORD>(state.range(0));
  const auto flags = static_cast<DWORD>(state.range(1));
  sonavell::audio::testing::useLiveTap(state.range(2) != 0);
  if (state.range(3) != 0) setenv("SONAVELL_OUTPUT", "pipewire", 1);
  const EchoSinks sinks(nextSinks());
  const int device =
      awaitDevice([&] { return captureNumber("Monitor of TapClick" + sinks.suffix); });
  const int output =
      awaitDevice([&] { return sonavell::audio::test::outputNumber("TapEcho" + sinks.suffix); });
  if (!sinks.loaded() || device < 0 || output < 0) {
    unsetenv("SONAVELL_OUTPUT");
    state.SkipWithError("the benchmark's sinks did not show");
    return;
  }
  if (!BASS_Init(output, 44100, 0, nullptr, nullptr) || !BASS_RecordInit(device)) {
    unsetenv("SONAVELL_OUTPUT");
    state.SkipWithError("no output or capture on the sound server");
    return;
  }
  monitor = BASS_StreamCreate(layoutRate, 2, flags, STREAMPROC_PUSH, nullptr);
  queuedAtBlocks.clear();
  queuedAtBlocks.reserve(1000);
  if (BASS_RecordStart(layoutRate, 2, flags, onBlock, nullptr) == 0) {
    state.SkipWithError("the capture did not start");
    BASS_Free();
    unsetenv("SONAVELL_OUTPUT");
    return;
  }
  measureEchoes(state, sinks);
  state.counters["underflows"] = static_cast<double>(sonavell::audio::outputUnderflows());
  const std::string backend = sonavell::audio::outputBackendName();
  BASS_RecordFree();
  if (!queuedAtBlocks.empty()) {
    std::sort(queuedAtBlocks.begin(), queuedAtBlocks.end());
    const double frameBytes = 2.0 * (flags == 1 ? 1 : flags == 0 ? 2 : 4);
    state.counters["queue_ms_median"] =
        1000.0 * queuedAtBlocks[queuedAtBlocks.size() / 2] / (frameBytes * layoutRate);
  }
  state.SetLabel(backend + " output");
  BASS_StreamFree(monitor.exchange(0));
  BASS_Free();
  unsetenv("SONAVELL_OUTPUT");
  sonavell::audio::testing::useLiveTap(true);
}
// Every rate and format a user can pick, the defaults (22050 Hz, 16-bit)
// first, through the output in PipeWire's graph and through the library's
// choice; the plain push at 48000 Hz 16-bit beside them.
void echoCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rate", "flags", "tap", "pipewire"});
  for (const int64_t r : {22050, 8000, 12000, 32000, 44100, 48000})
    for (const int64_t f : {0, 1, 256})
      for (const int64_t pipewire : {1, 0}) b->Args({r, f, 1, pipewire});
  b->Args({48000, 0, 0, 0});
}
BENCHMARK(BM_EchoDelay)->Apply(echoCases)->Iterations(1)->Unit(benchmark::kSecond);

// The server's own loopback from the click side's monitor to the echo
// side, at the latency asked of it (the argument, in ms): what a monitor
// inside the server holds, beside which ours is judged.
void BM_LoopbackEchoDelay(benchmark::State& state) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    state.SkipWithError("PULSE_SERVER is unset: start tools/services.sh first");
    return;
  }
  const EchoSinks sinks(nextSinks());
  const ServerModule loopback("module-loopback source=tap_click" + sinks.suffix +
                              ".monitor sink=tap_echo" + sinks.suffix +
                              " latency_msec=" + std::to_string(state.range(0)));
  if (!sinks.loaded() || !loopback.loaded()) {
    state.SkipWithError("the benchmark's sinks or the loopback did not load");
    return;
  }
  std::this_thread::sleep_for(1s);  // the loopback settles on its latency
  measureEchoes(state, sinks);
}
BENCHMARK(BM_LoopbackEchoDelay)
    ->ArgName("latency_msec")
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
