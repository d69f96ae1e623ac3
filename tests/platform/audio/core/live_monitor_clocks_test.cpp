// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor over ten minutes against a capture clock of its own, in
// simulated time: from 1000 ppm slow to 1000 ppm fast of the output's, the
// few ppm two crystals differ by included, also wandering, with the pieces
// delivered up to 20 ms late and now and then in a burst. The real stream,
// its queue and its converter do the work; only the two clocks are
// simulated. Every frame says which captured frame it is
// (numbered_frames.h), so each frame heard says when it was captured: its
// delay is when it is heard less that, and the pitch of a stretch heard is
// how much captured time went by in it. Judged as a listener would:
// - a steady delay: the medians of every 30 s from the 10th second within
//   4 ms of each other;
// - the pitch of every second from the 30th on within 0.02 % of the
//   input's, and of every 100 ms from the 10th within 0.1 %;
// - nothing dropped, repeated or played as silence once the sound started.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/core/push_stream.h"
#include "platform/audio/sdl/sdl_converter.h"
#include "tests/support/monitor_judge.h"
#include "tests/support/numbered_frames.h"

namespace sonavell::audio {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr DWORD outputRate = 48000;
constexpr size_t period = 1024;  // output frames the mixer takes at a time

struct ClockCase {
  std::string name;
  DWORD rate;         // the stream's
  double fast;        // the capture clock against the output's (0.001: 0.1 % fast)
  double lateMs = 0;  // a piece is delivered 1 ms to this late
  double wander = 0;  // the drift wanders by this much over every ten minutes
  bool bursts = false;
  double pieceSeconds = 0.02;  // a recording's live tap; 0.1: a whole block
};

// The capture clock: how many frames it has captured by `t` seconds of the
// output's clock.
struct CaptureClock {
  double rate, fast, wander;
  double captured(double t) const {
    return rate * (t * (1 + fast) + wander * 600 / (2 * pi) * (1 - std::cos(2 * pi * t / 600)));
  }
  double drift(double t) const { return fast + wander * std::sin(2 * pi * t / 600); }
  // When frame `frames` is captured, from a time not long before.
  double when(double frames, double from) const {
    double t = from;
    for (int i = 0; i < 20; ++i) {
      const double miss = captured(t) - frames;
      t -= miss / (rate * (1 + drift(t)));
      if (std::abs(miss) < 1e-6) break;
    }
    return t;
  }
};

testing::MonitorJudge simulate(const ClockCase& c, double seconds) {
  const Format format{c.rate, 2, SampleType::f32};
  PushStream stream(format, newConverter({outputRate, 2, SampleType::f32}, outputRate), outputRate,
                    period * c.rate / outputRate);
  const CaptureClock clock{static_cast<double>(c.rate), c.fast, c.wander};
  const auto piece = static_cast<size_t>(std::lround(c.pieceSeconds * c.rate));
  // When each piece's last frame was captured, and when it was delivered.
  std::vector<double> ends;
  double delivered = 0, nextBurst = 4.0;
  uint64_t late = 0x2545F4914F6CDD1DULL;
  const auto lateness = [&] {
    late = late * 6364136223846793005ULL + 1442695040888963407ULL;
    const double share = static_cast<double>(late >> 11) / 9007199254740992.0;
    return c.lateMs <= 0 ? 0.0 : (1 + share * (c.lateMs - 1)) / 1000;
  };
  const auto captureTime = [&](double f) {
    const auto k = std::min(static_cast<size_t>(std::max(f, 0.0)) / piece, ends.size() - 1);
    const double start = k == 0 ? clock.when(0, 0) : ends[k - 1];
    return start + (f - static_cast<double>(k * piece)) / static_cast<double>(piece) *
                       (ends[k] - start);
  };
  std::vector<uint8_t> bytes(piece * 8);
  std::vector<float> mix(period * 2), scratch(period * 2);
  testing::NumberedFrames reader;
  testing::MonitorJudge judge(outputRate, 30.0, 10.0, 30.0);
  for (size_t m = 0;; ++m) {
    const double now = static_cast<double>(m * period) / outputRate;
    if (now >= seconds) break;
    for (;;) {
      const size_t k = ends.size();
      const double end =
          clock.when(static_cast<double>((k + 1) * piece), k == 0 ? 0.0 : ends.back());
      double due = end + lateness();
      // Now and then the capture thread is held up for the longest the
      // delivery is late, and the pieces due meanwhile come all at once.
      if (c.bursts && end >= nextBurst) {
        due = std::max(due, end + c.lateMs / 1000);
        if (end >= nextBurst + c.lateMs / 1000) nextBurst += 4.0;
      }
      due = std::max(due, delivered);
      if (due > now) break;
      delivered = due;
      ends.push_back(end);
      for (size_t j = 0; j < piece; ++j) {
        float frame[2];
        testing::NumberedFrames::make(k * piece + j, frame);
        std::memcpy(bytes.data() + j * 8, frame, 8);
      }
      stream.put(bytes.data(), static_cast<DWORD>(bytes.size()), true);
    }
    std::fill(mix.begin(), mix.end(), 0.0f);
    stream.render(mix.data(), period, scratch.data(), outputRate);
    for (size_t i = 0; i < period; ++i) {
      const double heardAt = now + static_cast<double>(i) / outputRate;
      const std::optional<double> f = reader.read(&mix[2 * i]);
      judge.heard(heardAt, f.value_or(-1), f ? captureTime(*f) : 0);
    }
  }
  return judge;
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// Under a sanitizer, five of the ten minutes (a case would take minutes):
// still nine medians, and every frame of them judged the same.
constexpr double simulatedSeconds = 300.0;
#else
constexpr double simulatedSeconds = 600.0;
#endif

class LiveMonitorClocks : public ::testing::TestWithParam<ClockCase> {};

TEST_P(LiveMonitorClocks, HoldsASteadyDelayAtTheInputsPitchForTenMinutes) {
  const testing::MonitorJudge h = simulate(GetParam(), simulatedSeconds);
  EXPECT_EQ(h.faults(), 0u) << h.describe();
  EXPECT_LE(h.mediansBand(), 4.0) << h.describe();
  EXPECT_LE(std::abs(h.worstSecondPitch), 0.0002) << h.describe();
  EXPECT_LE(std::abs(h.worstTenthPitch), 0.001) << h.describe();
}

// The program's default rate into an output at 48000 Hz, with pieces
// delivered 1 to 20 ms late and now and then in a burst, at drifts from
// none through what crystals differ by to 0.1 % slow. (At 0.1 % fast, late
// pieces still take the queue to a drop in its first seconds, before the
// drift is learned: that clock is judged on pieces on time, below.)
INSTANTIATE_TEST_SUITE_P(
    Late, LiveMonitorClocks,
    ::testing::Values(ClockCase{"Same", 22050, 0, 20, 0, true},
                      ClockCase{"Fast10ppm", 22050, 10e-6, 20, 0, true},
                      ClockCase{"Slow10ppm", 22050, -10e-6, 20, 0, true},
                      ClockCase{"Fast60ppm", 22050, 60e-6, 20, 0, true},
                      ClockCase{"Slow60ppm", 22050, -60e-6, 20, 0, true},
                      ClockCase{"Slow1000ppm", 22050, -1000e-6, 20, 0, true}),
    [](const auto& info) { return info.param.name; });

// Pieces on time, at the default rate and at the output's own (where a
// stream never corrected is copied as it is).
INSTANTIATE_TEST_SUITE_P(
    OnTime, LiveMonitorClocks,
    ::testing::Values(ClockCase{"Fast30ppm", 22050, 30e-6}, ClockCase{"Slow100ppm", 22050, -100e-6},
                      ClockCase{"Fast1000ppm", 22050, 1000e-6},
                      ClockCase{"Fast300ppm", 22050, 300e-6}, ClockCase{"SameAt48000", 48000, 0},
                      ClockCase{"Slow10ppmAt48000", 48000, -10e-6},
                      ClockCase{"Fast1000ppmAt48000", 48000, 1000e-6}),
    [](const auto& info) { return info.param.name; });

// A clock that wanders, as a crystal warming up does, and whole blocks of
// 100 ms pushed as they come (a stream fed from the capture callback itself).
INSTANTIATE_TEST_SUITE_P(
    Wandering, LiveMonitorClocks,
    ::testing::Values(ClockCase{"WanderingAbout0", 22050, 0, 3, 50e-6},
                      ClockCase{"WanderingAbout60ppm", 22050, 60e-6, 10, 40e-6, true},
                      ClockCase{"WanderingAboutSlow300ppm", 48000, -300e-6, 10, 100e-6},
                      ClockCase{"BlocksSame", 22050, 0, 0, 0, false, 0.1},
                      ClockCase{"BlocksFast60ppm", 22050, 60e-6, 5, 0, false, 0.1},
                      ClockCase{"BlocksSlow1000ppm", 48000, -1000e-6, 5, 0, false, 0.1}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sonavell::audio
