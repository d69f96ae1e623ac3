// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The schedule of a live monitor's late reads, on a simulated device and
// thread: pieces complete on the device's clock (which may run fast or slow
// against the thread's, or stall), the thread reads each when the schedule
// says and waits in the read when the piece is not complete yet. Judged: a
// piece is read soon after it completes, always (no backlog ever stays), and
// most reads find their piece already there, so they cost no extra wake-up.
#include "platform/audio/sdl/late_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;
using Clock = LateReads::Clock;

struct Outcome {
  Clock::duration worstLateness{};  // from a piece's completion to its read
  Clock::duration latenessAtEnd{};
  double waitingReadsShare = 0;  // reads that found their piece not there yet
};

// `pieces` pieces of 20 ms on a device clock off by `drift` (0.005: 0.5 %
// fast), a stall of `stall` at piece `stallAt`; reading a piece that is there
// takes 50 us.
Outcome simulate(size_t pieces, double drift, size_t stallAt = 0, Clock::duration stall = {}) {
  const Clock::duration piece = 20ms;
  const Clock::time_point start{};
  LateReads schedule(piece);
  auto completes = [&](size_t k) {
    const double ns = static_cast<double>(k + 1) * 20e6 / (1.0 + drift);
    Clock::time_point at = start + std::chrono::nanoseconds(static_cast<int64_t>(ns));
    if (stall > Clock::duration::zero() && k >= stallAt) at += stall;
    return at;
  };
  Outcome run;
  std::optional<Clock::time_point> readFrom;
  Clock::time_point thread = start;  // when the thread goes back to reading
  size_t waitingReads = 0;
  for (size_t k = 0; k < pieces; ++k) {
    const Clock::time_point complete = completes(k);
    const bool waits = complete > thread;
    if (waits) ++waitingReads;
    const Clock::time_point arrived = std::max(complete, thread) + 50us;
    const Clock::duration late = arrived - complete;
    // After a stall the device hands its backlog over; what counts is that
    // it is read away.
    if (k < stallAt || k > stallAt + 60 || stall == Clock::duration::zero())
      run.worstLateness = std::max(run.worstLateness, late);
    run.latenessAtEnd = late;
    const Clock::time_point readAt = schedule.next(arrived, readFrom);
    thread = std::max(readAt, arrived);
    readFrom = thread;
  }
  run.waitingReadsShare = static_cast<double>(waitingReads) / static_cast<double>(pieces);
  return run;
}

TEST(LateReads, EachPieceIsReadSoonAfterItCompletesWhateverTheDevicesClockDoes) {
  struct Case {
    const char* name;
    double drift;
    size_t stallAt;
    Clock::duration stall;
  };
  const Case cases[] = {
      {"the same clock", 0.0, 0, {}},          {"a device 0.5 % fast", 0.005, 0, {}},
      {"a device 0.5 % slow", -0.005, 0, {}},  {"a device 2 % fast", 0.02, 0, {}},
      {"a stall of 700 ms", 0.0, 1000, 700ms}, {"a stall on a fast device", 0.005, 1000, 700ms},
  };
  constexpr size_t hour = 3600 * 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = simulate(hour, c.drift, c.stallAt, c.stall);
    // A late read comes an eighth of a piece after its due time; a clock that
    // runs away from the schedule is caught within a few pieces.
    EXPECT_LE(run.worstLateness, 8ms);
    EXPECT_LE(run.latenessAtEnd, 8ms);
    // A probe every few pieces waits in its read, and a fast clock makes the
    // schedule catch up now and then; every other read finds its piece there.
    EXPECT_LE(run.waitingReadsShare, 0.35);
  }
}

TEST(LateReads, ABacklogIsReadAtOnceAfterAProbeFindsItsPieceAlreadyThere) {
  LateReads schedule(20ms);
  const Clock::time_point t0{};
  // Pieces come in on time, each read found waiting: the schedule follows them.
  Clock::time_point arrived = t0;
  std::optional<Clock::time_point> readFrom;
  Clock::time_point readAt = schedule.next(arrived, readFrom);
  EXPECT_EQ(readAt, t0 + 20ms + 2500us);
  // A stall: every piece from here on is already there when it is read.
  for (unsigned k = 1; k < 2 * LateReads::probeEvery; ++k) {
    readFrom = std::max(readAt, arrived);
    arrived = *readFrom + 10us;
    readAt = schedule.next(arrived, readFrom);
    if (readAt <= arrived) return;  // catching up: read at once
  }
  ADD_FAILURE() << "a backlog was never read at once";
}

}  // namespace
}  // namespace sonavell::audio::test
