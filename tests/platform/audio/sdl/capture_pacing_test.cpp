// SPDX-License-Identifier: GPL-3.0-or-later
// Pacing a capture device's reads: when a wait follows a block, and that a
// wait ends the moment the device is to be paused or closed.
#include "platform/audio/sdl/capture_pacing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;
using Clock = CapturePacer::Clock;

TEST(CapturePacing, OnlyABlockThatCameAtThePaceOfRealTimeIsFollowedByAWait) {
  struct Case {
    const char* name;
    Clock::duration block, sinceLast, wait;
  };
  const Case cases[] = {
      {"a block's time after the last", 100ms, 100ms, 87500us},
      {"a little late", 100ms, 130ms, 87500us},
      {"a device clock a little fast", 100ms, 99500us, 87500us},
      {"early by half the margin", 100ms, 93750us, 87500us},
      {"already waiting when the last wait ended", 100ms, 87800us, 0ms},
      {"a backlog read at full speed", 100ms, 1ms, 0ms},
      {"never paced", 0ms, 100ms, 0ms},
      {"a shorter block", 50ms, 50ms, 43750us},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CapturePacer::waitAfter(c.block, c.sinceLast), c.wait);
  }
}

// A block of an hour: a wait that stop() did not end would hang the case.
TEST(CapturePacing, StopEndsAWaitAndKeepsLaterOnesFromStarting) {
  CapturePacer pacer;
  pacer.rearm(1h);
  const Clock::time_point start = Clock::now();
  std::thread capture([&] {
    pacer.afterBlock(start - 1h);  // the first block: nothing to pace yet
    pacer.afterBlock(start);       // a block's time later: the wait begins
  });
  std::this_thread::sleep_for(50ms);
  pacer.stop();
  capture.join();
  pacer.afterBlock(start + 1h);
  pacer.afterBlock(start + 2h);  // would wait, but the pacer is stopped

  // Rearmed, a stop that came before the wait still ends it.
  pacer.rearm(1h);
  pacer.afterBlock(start - 1h);
  pacer.stop();
  pacer.afterBlock(start);
  SUCCEED();
}

// A live monitor tapped or let go changes what the thread waits for, a
// block or a piece: the first of the new size is not held back by a wait
// reckoned from the old one (here an hour, which would hang the case).
TEST(CapturePacing, ANewBlockSizeForgetsTheLastBlocksTime) {
  CapturePacer pacer;
  pacer.rearm(1h);
  const Clock::time_point start = Clock::now();
  pacer.afterBlock(start - 1h);
  pacer.setBlock(20ms);
  pacer.afterBlock(start);  // an hour after the last one
  pacer.setBlock(1h);
  pacer.afterBlock(start + 1h);
  SUCCEED();
}

}  // namespace
}  // namespace sonavell::audio::test
