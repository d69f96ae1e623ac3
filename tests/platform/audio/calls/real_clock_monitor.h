// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor on a real sound server across two real clocks: a pipe
// source paced on the system clock at the stream's rate times (1 + fast)
// (tests/support/paced_pipe_source.h) is recorded as a take's capture is,
// each block pushed into the monitor stream, which plays into a null sink of
// its own, paced by the server at 48000 Hz on the same system clock. The
// server's own recorder takes down what that sink plays as it plays, and
// every frame it took says which captured frame it is, so the delay and the
// pitch heard are judged by tests/support/monitor_judge.h.
#pragma once

#include <string>

#include "platform/audio.h"
#include "tests/support/monitor_judge.h"

namespace sonavell::audio::test {

struct RealClockRun {
  double seconds = 60;  // heard, from the first frame of sound
  DWORD rate = 22050;
  DWORD flags = 0;      // the stream's and the capture's sample type
  double fast = 0;      // the source's clock against the sink's
  double mostLateMs = 5;
  double windowSeconds = 10;  // of each median of the delay
  double steadyFrom = 10;     // the delay and the 100 ms pitch judged from here
  double pitchFrom = 20;      // the pitch of every second judged from here
  std::string tag = "rc";     // keeps the devices of runs side by side apart
  // The server's own tools instead of the monitor, as the baseline: its
  // recorder of the source piped into its player into the sink.
  bool baseline = false;
};

struct RealClockResult {
  bool ran = false;
  std::string error;  // why it did not run, or ran short
  ::sonavell::testing::MonitorJudge heard{48000, 10, 10, 20};
  uint64_t underflows = 0;  // times the output's server ran dry
  double writerLateMs = 0;  // the most the source's writer was late
  // The monitor's correction against the clocks' real offset, every 100 ms
  // from halfway through: its median, and how far off it was at most.
  double correctionOffMedian = 0, correctionOffMost = 0;
  std::string backend;      // the output's
};

RealClockResult runMonitorAcrossClocks(const RealClockRun& run);

}  // namespace sonavell::audio::test
