// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor over ten simulated minutes or an hour, in simulated time:
// a capture device whose clock runs off the output's (by a few ppm to 0.5 %),
// and delivers its pieces up to some ms late, feeds a push stream piece by
// piece (20 ms), as a recording's live tap does, while
// the output takes a period at a time, as the mixer does. The real stream, its queue
// and its converter do the work; only the two clocks are simulated.
//
// Every frame says its number (tests/support/numbered_frames.h), which the
// output's converter filters like any sound, so each frame that comes out
// says when it was captured, to a fraction of a frame: its delay is when it is heard less that, and the pitch of every
// 100 ms heard is how fast the captured time went by in it. Figures per run:
//   delay_med_ms, delay_min_ms, delay_max_ms  over the run, from its 10th second
//   medians_band_ms  largest distance between two 30 s medians of the delay
//   band_ms       largest distance from the delay of the first 10 s
//   reordered     frames the output went back by
//   dropped_ms    audio the stream dropped; silence_ms: silence it played
//   back_ms       (with bursts) longest time after a burst until the delay was
//                 within 10 ms of the start again
//   pitch_worst_pct   largest departure of a 100 ms window's pitch from the
//                     captured sound's, from the 10th second on (windows with
//                     a drop or silence left out)
//   pitch_off_windows windows from the 10th second on that departed by more than 0.1 %
//   pitch_step_pct    largest change of pitch from one window to the next
// Beside the live monitor, the baseline: the same stream as a plain queue
// (fed from no capture callback), which plays everything it is given.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/audio/core/output_mixer.h"
#include "platform/audio/core/push_stream.h"
#include "platform/audio/sdl/sdl_converter.h"
#include "tests/support/numbered_frames.h"

namespace {

using namespace sonavell::audio;

constexpr DWORD rate = 48000;
constexpr size_t pieceFrames = rate / 50;
constexpr size_t pitchFrames = rate / 10;

struct Result {
  std::vector<uint32_t> histogram;  // delay in 0.1 ms steps
  double minMs = 1e9, maxMs = 0, startMs = 0, bandMs = 0, backMs = 0;
  uint64_t reordered = 0, dropped = 0, silence = 0;
  double pitchWorst = 0, pitchStep = 0;
  uint64_t pitchOff = 0;
  std::vector<double> medians;  // of the delay, every 30 s from the 10th second
  double mediansBand() const {
    if (medians.empty()) return 0;
    const auto [low, high] = std::minmax_element(medians.begin(), medians.end());
    return *high - *low;
  }
  double medianMs() const {
    uint64_t total = 0;
    for (uint32_t n : histogram) total += n;
    uint64_t seen = 0;
    for (size_t i = 0; i < histogram.size(); ++i)
      if ((seen += histogram[i]) * 2 >= total) return static_cast<double>(i) / 10.0;
    return 0;
  }
};

// Pseudo-random and the same every run: a piece's lateness, 0 to `most` s.
struct Jitter {
  double most;
  uint64_t state = 0x2545F4914F6CDD1DULL;
  double next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 40) / static_cast<double>(1ULL << 24) * most;
  }
};

Result simulate(double captureFast, bool live, double burstEverySeconds, double lateSeconds,
                double seconds) {
  const Format format{rate, 2, SampleType::f32};
  const size_t period = outputPeriodFrames();
  PushStream stream(format, newConverter(format, rate), rate, period);
  // The window of heard frames the pitch is judged on: where its captured
  // time began, whether it holds a drop or silence, and the pitch before.
  size_t inWindow = 0;
  double windowFrom = -1, lastPitch = 0;
  bool windowClean = true, havePitch = false;
  const double captureRate = rate * (1.0 + captureFast);

  Result r;
  r.histogram.assign(20000, 0);
  std::vector<uint8_t> piece(pieceFrames * 8);
  std::vector<float> mix(period * 2), scratch(period * 2);
  Jitter jitter{lateSeconds};
  sonavell::testing::NumberedFrames reader;
  std::vector<double> window;  // delays of the current 30 s

  size_t nextPiece = 0;
  double delivered = 0;
  double stalledUntil = 0;  // a burst: no piece is delivered before this
  double nextBurst = burstEverySeconds > 0 ? burstEverySeconds : 1e18;
  uint64_t lastFrame = 0, jumpTo = 0;
  int jumpSeen = 0;
  bool started = false;
  double burstAt = -1;
  std::vector<double> startDelays;

  for (size_t m = 0;; ++m) {
    const double now = static_cast<double>(m * period) / rate;
    if (now > seconds) break;
    // Every piece the capture has delivered by now, in order.
    for (;;) {
      const double due = std::max(
          static_cast<double>((nextPiece + 1) * pieceFrames) / captureRate + jitter.next(),
          delivered);
      if (due >= nextBurst) {  // the capture thread stalls 700 ms, then hands over what piled up
        stalledUntil = due + 0.7;
        burstAt = stalledUntil;
        nextBurst += burstEverySeconds;
      }
      const double deliveredAt = std::max(due, stalledUntil);
      if (deliveredAt > now) break;
      delivered = deliveredAt;
      for (size_t j = 0; j < pieceFrames; ++j) {
        float frame[2];
        sonavell::testing::NumberedFrames::make(nextPiece * pieceFrames + j, frame);
        std::memcpy(piece.data() + j * 8, frame, 8);
      }
      stream.put(piece.data(), static_cast<DWORD>(piece.size()), live);
      ++nextPiece;
    }
    std::fill(mix.begin(), mix.end(), 0.0f);
    stream.render(mix.data(), period, scratch.data(), rate);
    for (size_t i = 0; i < period; ++i) {
      const double heard = now + static_cast<double>(i) / rate;
      const std::optional<double> read = reader.read(&mix[2 * i]);
      if (++inWindow == pitchFrames) {
        inWindow = 0;
        windowFrom = -1;
        windowClean = true;
      }
      if (!read) {
        if (started) ++r.silence;
        windowClean = false;
        jumpSeen = 0;
        continue;
      }
      const double exact = std::max(*read, 0.0);
      const auto captured = static_cast<uint64_t>(std::llround(exact));
      const long ahead = static_cast<long>(captured) - static_cast<long>(lastFrame);
      if (started && (ahead < -1 || ahead > 2)) {
        // Next to a jump (a drop, a refill) the converter's filter rings
        // across it, and some frames carry no good number: a jump counts
        // once three frames in a row agree on it.
        windowClean = false;
        const bool follows = jumpSeen > 0 && captured >= jumpTo && captured <= jumpTo + 2;
        jumpSeen = follows ? jumpSeen + 1 : 1;
        jumpTo = captured;
        if (jumpSeen < 3) continue;
        if (ahead < -1)
          r.reordered += static_cast<uint64_t>(-ahead);
        else
          r.dropped += static_cast<uint64_t>(ahead - 1);
        lastFrame = captured;
      }
      jumpSeen = 0;
      started = true;
      lastFrame = std::max(lastFrame, captured);
      if (windowFrom < 0) windowFrom = exact;
      if (inWindow == pitchFrames - 1 && windowClean && heard >= 10.0) {
        // The captured sound's time that went by, against the time heard.
        const double pitch =
            (exact - windowFrom) / captureRate / (static_cast<double>(pitchFrames - 1) / rate) -
            1.0;
        r.pitchWorst = std::max(r.pitchWorst, std::abs(pitch));
        if (std::abs(pitch) > 0.001) ++r.pitchOff;
        if (havePitch) r.pitchStep = std::max(r.pitchStep, std::abs(pitch - lastPitch));
        lastPitch = pitch;
        havePitch = true;
      }
      const double delayMs = 1000.0 * (heard - (exact + 1) / captureRate);
      if (heard < 1.0) continue;
      if (heard < 10.0) {
        startDelays.push_back(delayMs);
        continue;
      }
      if (startDelays.size() > 0 && r.startMs == 0) {
        std::sort(startDelays.begin(), startDelays.end());
        r.startMs = startDelays[startDelays.size() / 2];
      }
      r.minMs = std::min(r.minMs, delayMs);
      r.maxMs = std::max(r.maxMs, delayMs);
      r.bandMs = std::max(r.bandMs, std::abs(delayMs - r.startMs));
      if (burstAt > 0 && heard > burstAt) {
        if (std::abs(delayMs - r.startMs) <= 10.0)
          burstAt = -1;
        else
          r.backMs = std::max(r.backMs, 1000.0 * (heard - burstAt));
      }
      r.histogram[std::min<size_t>(static_cast<size_t>(delayMs * 10.0), r.histogram.size() - 1)]++;
      window.push_back(delayMs);
      if (window.size() == 30 * rate) {
        std::nth_element(window.begin(), window.begin() + static_cast<long>(window.size() / 2),
                         window.end());
        r.medians.push_back(window[window.size() / 2]);
        window.clear();
      }
    }
  }
  return r;
}

// Arguments: capture clock off by this many ppm; live (1) or a plain queue
// (0); a 700 ms stall of the capture every this many minutes (0: none);
// pieces up to this many ms late; minutes simulated.
void BM_Monitor(benchmark::State& state) {
  const double fast = static_cast<double>(state.range(0)) / 1e6;
  const bool live = state.range(1) != 0;
  const double burstEvery = static_cast<double>(state.range(2)) * 60.0;
  const double late = static_cast<double>(state.range(3)) / 1000.0;
  const double seconds = static_cast<double>(state.range(4)) * 60.0;
  Result r;
  for (auto _ : state) r = simulate(fast, live, burstEvery, late, seconds);
  state.counters["delay_med_ms"] = r.medianMs();
  state.counters["delay_min_ms"] = r.minMs;
  state.counters["delay_max_ms"] = r.maxMs;
  state.counters["medians_band_ms"] = r.mediansBand();
  state.counters["band_ms"] = r.bandMs;
  state.counters["reordered"] = static_cast<double>(r.reordered);
  state.counters["dropped_ms"] = 1000.0 * static_cast<double>(r.dropped) / rate;
  state.counters["silence_ms"] = 1000.0 * static_cast<double>(r.silence) / rate;
  if (burstEvery > 0) state.counters["back_ms"] = r.backMs;
  state.counters["pitch_worst_pct"] = 100.0 * r.pitchWorst;
  state.counters["pitch_off_windows"] = static_cast<double>(r.pitchOff);
  state.counters["pitch_step_pct"] = 100.0 * r.pitchStep;
}
// Real clocks over ten minutes, beside the plain queue at each: equal, a few
// ppm, tens, a thousand each way; pieces late by up to 20 ms at an exact
// rate.
BENCHMARK(BM_Monitor)
    ->ArgNames({"fast_ppm", "live", "burst_min", "late_ms", "minutes"})
    ->Args({0, 1, 0, 3, 10})
    ->Args({0, 0, 0, 3, 10})
    ->Args({10, 1, 0, 3, 10})
    ->Args({-10, 1, 0, 3, 10})
    ->Args({60, 1, 0, 3, 10})
    ->Args({-60, 1, 0, 3, 10})
    ->Args({1000, 1, 0, 3, 10})
    ->Args({-1000, 1, 0, 3, 10})
    ->Args({0, 1, 0, 20, 10})
    ->Args({60, 1, 0, 20, 10})
    ->Args({0, 0, 0, 20, 10})
    // The hour at 0.5 % either way, with and without stalls.
    ->Args({5000, 1, 0, 3, 60})
    ->Args({5000, 0, 0, 3, 60})
    ->Args({-5000, 1, 0, 3, 60})
    ->Args({-5000, 0, 0, 3, 60})
    ->Args({5000, 1, 10, 3, 60})
    ->Args({-5000, 1, 10, 3, 60})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
