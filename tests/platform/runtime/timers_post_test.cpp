// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Timers tick on the window thread until set to 0; posted calls from any
// thread run there, in the order they were posted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/runtime/test_window.h"

namespace sonavell::test {
namespace {

size_t ticks() {
  return static_cast<size_t>(std::count(seen().events.begin(), seen().events.end(), "tick 时钟A"));
}

TEST(Timers, TickAtTheirIntervalAndStopAtZero) {
  TestWindow w;
  w.s().pump(100);
  EXPECT_EQ(ticks(), 0u);  // laid out with interval 0: stopped from the start
  w.rt().setInterval("时钟A", 20);
  ASSERT_TRUE(RuntimeSession::pumpUntil([] { return ticks() >= 3; }, 20000));
  w.rt().setInterval("时钟A", 0);
  const size_t atStop = ticks();
  w.s().pump(200);
  EXPECT_EQ(ticks(), atStop);
  // Restarted, it ticks again.
  w.rt().setInterval("时钟A", 20);
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return ticks() > atStop; }, 20000));
}

// Set again 200 ms in, the timer counts its whole interval from then on,
// not what was left of the first count (100 ms). Judged by when the tick
// came after the second setting, as a lower bound: a busy machine only makes
// a tick later (and may let the first count run out before the second
// setting, which does not matter here); Qt may fire a coarse timer up to
// 5 % early.
TEST(Timers, ANewIntervalRestartsTheCount) {
  TestWindow w;
  w.rt().setInterval("时钟A", 300);
  w.s().pump(200);
  const size_t before = ticks();
  const auto setAgain = std::chrono::steady_clock::now();
  w.rt().setInterval("时钟A", 300);
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return ticks() > before; }, 20000));
  EXPECT_GE(seen().ticksAt[before] - setAgain, std::chrono::milliseconds(280))
      << "the tick came from the first count";
}

TEST(Post, CallsFromOtherThreadsRunOnTheWindowThreadInOrder) {
  TestWindow w;
  std::vector<int> order;
  std::atomic<int> offThread{0};
  QThread* gui = QApplication::instance()->thread();
  std::thread poster([&] {
    for (int i = 0; i < 200; ++i)
      w.rt().post([&, i] {
        if (QThread::currentThread() != gui) ++offThread;
        order.push_back(i);
      });
  });
  poster.join();
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return order.size() == 200; }, 20000));
  EXPECT_EQ(offThread.load(), 0);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(Post, ACallPostedOnTheWindowThreadRunsLaterNotInline) {
  TestWindow w;
  bool ran = false;
  w.rt().post([&] { ran = true; });
  EXPECT_FALSE(ran);
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return ran; }, 20000));
  w.rt().post({});  // an empty call is dropped, not run
  w.s().pump(20);
}

}  // namespace
}  // namespace sonavell::test
