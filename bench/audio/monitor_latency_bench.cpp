// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How far the live monitor lags on a real sound server (the null sink of
// tools/services.sh): the time from a block pushed into a push stream to its
// sound coming back from the sink's monitor. Two ways of pushing, side by
// side:
// - IdleStream: one block into an empty, playing push stream: the floor set
//   by the output buffer and the server.
// - RealTimeFeed: a feed on the capture's clock: the capture callback
//   pushes a 100 ms block of its own into the stream on every block it
//   gets; the stream's queue adds to the floor. Its blocks are never the
//   captured ones, so the stream is fed whole blocks and not the capture's
//   pieces (the program's monitor, fed the captured blocks, hears the
//   pieces: the echo case of the server suite measures that end to end).
// Each iteration's time is one measured delay. The moment a sound arrived is
// its capture block's callback time less the frames that follow it in the
// block, so the capture side's own delay is left out.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/audio.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The rate of the capture and the stream, the benchmark's argument: at the
// sink's 48000 Hz the stream plays as it is, at the program's default 22050
// Hz through the output's converter. Set before the capture starts.
DWORD rate = 44100;
int blockFrames = 4410;

// Onsets found in the capture: the estimated time a loud sound began.
struct Listener {
  std::mutex mutex;
  bool loud = false;
  std::vector<Clock::time_point> onsets;
};
Listener listener;

// The live monitor fed from the capture callback: a tone block when asked
// for, else silence.
std::atomic<HSTREAM> liveStream{0};
std::atomic<bool> toneNext{false};
std::atomic<Clock::time_point::rep> tonePushedAt{0};
std::vector<uint8_t> toneBlock, silentBlock;

void feedLive(DWORD length) {
  const HSTREAM s = liveStream.load();
  if (s == 0 || length != toneBlock.size()) return;
  const bool loud = toneNext.exchange(false);
  const auto at = Clock::now();
  BASS_StreamPutData(s, loud ? toneBlock.data() : silentBlock.data(), length);
  BASS_ChannelPlay(s, FALSE);
  if (loud) tonePushedAt = at.time_since_epoch().count();
}

BOOL listen(HRECORD, const void* buffer, DWORD length, void*) {
  const auto now = Clock::now();
  const auto* b = static_cast<const uint8_t*>(buffer);
  const size_t frames = length / 4;
  std::lock_guard lock(listener.mutex);
  for (size_t f = 0; f < frames; ++f) {
    const int left = static_cast<int16_t>(static_cast<uint16_t>(b[4 * f] | (b[4 * f + 1] << 8)));
    const bool loud = std::abs(left) > 3000;
    if (loud && !listener.loud) {
      const auto after = std::chrono::duration<double>(static_cast<double>(frames - f) / rate);
      listener.onsets.push_back(now - std::chrono::duration_cast<Clock::duration>(after));
    }
    if (loud) listener.loud = true;
    if (std::abs(left) < 100) listener.loud = false;
  }
  feedLive(length);
  return TRUE;
}

std::vector<uint8_t> block(bool tone) {
  std::vector<uint8_t> out;
  for (int f = 0; f < blockFrames; ++f) {
    // The quiet block is not all zeros, which a silent capture would match:
    // one step either way, frame by frame, which no capture of the sink
    // brings back exactly and nobody hears.
    const double quiet = (f % 2 == 0 ? 1.0 : -1.0) / 32767.0;
    const double v =
        tone ? 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * f / rate) + 0.3 : quiet;
    const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0)));
    for (int c = 0; c < 2; ++c) {
      out.push_back(static_cast<uint8_t>(s & 0xFF));
      out.push_back(static_cast<uint8_t>(s >> 8));
    }
  }
  return out;
}

size_t onsetCount() {
  std::lock_guard lock(listener.mutex);
  return listener.onsets.size();
}

// Waits for the onset after `seen`; its delay after `pushed`, or a negative
// number when none came.
double delayOfNextOnset(size_t seen, Clock::time_point pushed) {
  const auto end = Clock::now() + 3s;
  while (Clock::now() < end) {
    {
      std::lock_guard lock(listener.mutex);
      if (listener.onsets.size() > seen)
        return std::chrono::duration<double>(listener.onsets[seen] - pushed).count();
    }
    std::this_thread::sleep_for(2ms);
  }
  return -1.0;
}

bool setUp(benchmark::State& state) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    state.SkipWithError("PULSE_SERVER is unset: start tools/services.sh first");
    return false;
  }
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  rate = static_cast<DWORD>(state.range(0));
  blockFrames = static_cast<int>(rate / 10);
  BASS_RecordFree();
  BASS_Free();
  if (!BASS_Init(-1, rate, 0, nullptr, nullptr) || !BASS_RecordInit(-1) ||
      BASS_RecordStart(rate, 2, 0, listen, nullptr) == 0) {
    state.SkipWithError("no output or capture on the sound server");
    return false;
  }
  // An idle sink stalls a new capture's first seconds.
  const auto silence = block(false);
  const HSTREAM warm = BASS_StreamCreate(rate, 2, 0, STREAMPROC_PUSH, nullptr);
  for (int i = 0; i < 25; ++i)
    BASS_StreamPutData(warm, silence.data(), static_cast<DWORD>(silence.size()));
  BASS_ChannelPlay(warm, FALSE);
  std::this_thread::sleep_for(2500ms);
  BASS_StreamFree(warm);
  return true;
}

void tearDown() {
  BASS_RecordFree();
  BASS_Free();
}

void BM_MonitorLatency_IdleStream(benchmark::State& state) {
  if (!setUp(state)) return;
  const auto tone = block(true);
  const HSTREAM s = BASS_StreamCreate(rate, 2, 0, STREAMPROC_PUSH, nullptr);
  BASS_ChannelPlay(s, FALSE);
  for (auto _ : state) {
    std::this_thread::sleep_for(400ms);
    const size_t seen = onsetCount();
    const auto pushed = Clock::now();
    BASS_StreamPutData(s, tone.data(), static_cast<DWORD>(tone.size()));
    const double delay = delayOfNextOnset(seen, pushed);
    if (delay < 0) state.SkipWithError("the tone never came back");
    state.SetIterationTime(std::max(delay, 0.0));
  }
  tearDown();
}
BENCHMARK(BM_MonitorLatency_IdleStream)
    ->ArgName("rate")
    ->Arg(48000)
    ->Arg(22050)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

void BM_MonitorLatency_RealTimeFeed(benchmark::State& state) {
  if (!setUp(state)) return;
  toneBlock = block(true);
  silentBlock = block(false);
  const HSTREAM s = BASS_StreamCreate(rate, 2, 0, STREAMPROC_PUSH, nullptr);
  liveStream = s;
  std::this_thread::sleep_for(1500ms);  // steady state
  for (auto _ : state) {
    std::this_thread::sleep_for(500ms);
    const size_t seen = onsetCount();
    tonePushedAt = 0;
    toneNext = true;
    while (tonePushedAt.load() == 0) std::this_thread::sleep_for(1ms);
    const double delay =
        delayOfNextOnset(seen, Clock::time_point(Clock::duration(tonePushedAt.load())));
    if (delay < 0) state.SkipWithError("the tone never came back");
    state.SetIterationTime(std::max(delay, 0.0));
  }
  liveStream = 0;
  tearDown();
}
BENCHMARK(BM_MonitorLatency_RealTimeFeed)
    ->ArgName("rate")
    ->Arg(48000)
    ->Arg(22050)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
