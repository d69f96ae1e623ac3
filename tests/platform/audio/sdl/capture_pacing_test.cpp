// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Pacing a capture device's reads: when a wait follows a block, and that a
// wait ends the moment the device is to be paused or closed.
#include "platform/audio/sdl/capture_pacing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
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

// Runs `steps` on a thread of their own. The cases below give blocks of an
// hour, so a wait that was not ended shows as steps still running after a
// minute: the case fails by name instead of hanging the suite, and leaves
// the stuck thread behind with the pacer it shares.
std::future<void> onThreadOfItsOwn(std::function<void()> steps) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([steps = std::move(steps), done] {
    steps();
    done->set_value();
  }).detach();
  return ended;
}

bool endsWithinAMinute(const std::future<void>& steps) {
  return steps.wait_for(1min) == std::future_status::ready;
}

TEST(CapturePacing, StopEndsAWaitAndKeepsLaterOnesFromStarting) {
  const auto pacer = std::make_shared<CapturePacer>();
  pacer->rearm(1h);
  const Clock::time_point start = Clock::now();
  std::atomic<bool> secondBlock{false};
  const auto capture = onThreadOfItsOwn([pacer, start, &secondBlock] {
    pacer->afterBlock(start - 1h);  // the first block: nothing to pace yet
    secondBlock = true;
    pacer->afterBlock(start);  // a block's time later: the wait begins
  });
  while (!secondBlock) std::this_thread::yield();
  std::this_thread::sleep_for(50ms);  // most likely inside the wait by now; either way it ends
  pacer->stop();
  ASSERT_TRUE(endsWithinAMinute(capture)) << "stop() did not end the wait after a block";

  EXPECT_TRUE(endsWithinAMinute(onThreadOfItsOwn([pacer, start] {
    pacer->afterBlock(start + 1h);
    pacer->afterBlock(start + 2h);  // would wait, but the pacer is stopped
  }))) << "a wait began after stop()";

  EXPECT_TRUE(endsWithinAMinute(onThreadOfItsOwn([pacer, start] {
    pacer->rearm(1h);
    pacer->afterBlock(start - 1h);
    pacer->stop();
    pacer->afterBlock(start);
  }))) << "rearmed, a stop that came before the wait did not keep it from starting";
}

// A live monitor tapped or let go changes what the thread waits for, a
// block or a piece: the first of the new size is not held back by a wait
// reckoned from the old one (here an hour).
TEST(CapturePacing, ANewBlockSizeForgetsTheLastBlocksTime) {
  const auto pacer = std::make_shared<CapturePacer>();
  pacer->rearm(1h);
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(endsWithinAMinute(onThreadOfItsOwn([pacer, start] {
    pacer->afterBlock(start - 1h);
    pacer->setBlock(20ms);
    pacer->afterBlock(start);  // an hour after the last one
    pacer->setBlock(1h);
    pacer->afterBlock(start + 1h);
  }))) << "the first block of a new size waited out the old size's time";
}

}  // namespace
}  // namespace sonavell::audio::test
