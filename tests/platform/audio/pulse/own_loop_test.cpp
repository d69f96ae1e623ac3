// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The loop that hosts the server's client library, driven here as the
// library drives it: descriptors, timers and deferred work through its
// api(), one turn at a time on the test's thread. The sound server itself
// is in pulse_test.cpp and the suites beside it.
#include "platform/audio/pulse/own_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonavell::audio {
namespace {

// Owns the loop's lock, as a connection does, and sees every poll.
class LoopTest : public ::testing::Test {
 protected:
  struct Turn {
    int timeout;
    size_t watched;     // descriptors in the poll set, the wake-up one included
    bool wakeReadable;  // the wake-up descriptor was set on the way in
  };

  static int poll(pollfd* fds, unsigned long count, int timeout, void* user) {
    auto* me = static_cast<LoopTest*>(user);
    pollfd wake = fds[0];
    me->turns.push_back({timeout, count, ::poll(&wake, 1, 0) == 1});
    if (me->dontSleep) return 0;
    std::unique_lock held(me->mutex, std::adopt_lock);
    me->polling = true;
    me->pollingChanged.notify_all();
    held.unlock();
    const int ready = ::poll(fds, count, timeout);
    held.lock();
    me->polling = false;
    held.release();
    return ready;
  }

  void SetUp() override { ASSERT_TRUE(loop.ok()); }

  // One turn under the lock, as the connection's thread runs it.
  bool turn() {
    std::lock_guard hold(mutex);
    return loop.iterate();
  }

  static timeval wallIn(std::chrono::seconds from) {
    const auto at = std::chrono::system_clock::now() + from;
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
    return {static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
  }

  std::mutex mutex;
  std::condition_variable pollingChanged;
  bool polling = false;  // guarded by mutex
  bool dontSleep = false;
  std::vector<Turn> turns;
  OwnLoop loop{poll, this};
  pa_mainloop_api* api = loop.api();
};

struct Calls {
  std::vector<std::string> seen;
  pa_defer_event* next = nullptr;  // enabled by the first deferred callback
};

TEST_F(LoopTest, WorkDeferredOnItsOwnThreadRunsNextTurnWithoutAWakeUp) {
  Calls calls;
  const auto first = [](pa_mainloop_api* a, pa_defer_event* e, void* user) {
    auto* c = static_cast<Calls*>(user);
    c->seen.push_back("first");
    a->defer_enable(e, 0);
    a->defer_enable(c->next, 1);
  };
  const auto second = [](pa_mainloop_api* a, pa_defer_event* e, void* user) {
    static_cast<Calls*>(user)->seen.push_back("second");
    a->defer_enable(e, 0);
  };
  {
    std::lock_guard hold(mutex);
    // Made before the loop has a thread: that wakes it, harmlessly. The
    // second is made first, so that the turn that enables it has passed it.
    calls.next = api->defer_new(api, second, &calls);
    api->defer_enable(calls.next, 0);
    api->defer_new(api, first, &calls);
  }
  ASSERT_TRUE(turn());
  ASSERT_TRUE(turn());

  EXPECT_EQ(calls.seen, (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].timeout, 0);  // deferred work waits for no descriptor
  EXPECT_TRUE(turns[0].wakeReadable);
  EXPECT_EQ(turns[1].timeout, 0);
  EXPECT_FALSE(turns[1].wakeReadable) << "a call on the loop's own thread wrote the wake-up";
}

TEST_F(LoopTest, ACallFromAnotherThreadEndsTheSleep) {
  std::atomic<bool> ran{false};
  pa_defer_event* event = nullptr;
  {
    std::lock_guard hold(mutex);
    event = api->defer_new(
        api,
        [](pa_mainloop_api* a, pa_defer_event* e, void* user) {
          static_cast<std::atomic<bool>*>(user)->store(true);
          a->defer_enable(e, 0);
        },
        &ran);
    api->defer_enable(event, 0);
  }
  ASSERT_TRUE(turn());  // takes the wake-up of the making; the loop is now its thread's
  std::thread other([&] {
    std::unique_lock held(mutex);
    pollingChanged.wait(held, [&] { return polling; });
    api->defer_enable(event, 1);
  });
  while (!ran) ASSERT_TRUE(turn());
  other.join();

  EXPECT_EQ(turns[1].timeout, -1) << "nothing was due, so the loop slept";
}

TEST_F(LoopTest, ATimerFiresOnceWhenDueAndAgainOnlyWhenRestarted) {
  dontSleep = true;  // the poll returns at once; the turns show what it was asked
  int fired = 0;
  const auto count = [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
    ++*static_cast<int*>(user);
  };
  std::lock_guard hold(mutex);
  const timeval now = wallIn(std::chrono::seconds(0));
  pa_time_event* timer = api->time_new(api, &now, count, &fired);
  ASSERT_TRUE(loop.iterate());
  ASSERT_TRUE(loop.iterate());
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(turns[1].timeout, -1) << "a fired timer is disarmed";

  const timeval inAnHour = wallIn(std::chrono::hours(1));
  api->time_restart(timer, &inAnHour);
  ASSERT_TRUE(loop.iterate());
  EXPECT_EQ(fired, 1);
  // The sleep is bounded by the timer, in milliseconds (a margin for a slow run).
  EXPECT_LE(turns[2].timeout, 3600 * 1000);
  EXPECT_GT(turns[2].timeout, 3000 * 1000);

  api->time_restart(timer, &now);
  ASSERT_TRUE(loop.iterate());
  EXPECT_EQ(fired, 2);
  api->time_restart(timer, &inAnHour);
  api->time_restart(timer, nullptr);
  ASSERT_TRUE(loop.iterate());
  EXPECT_EQ(turns[4].timeout, -1) << "a timer restarted with no time is off";
  api->time_free(timer);
}

// Two watchers of one readable pipe, the first freeing the second when it is
// called: the second is not called after its free, and is destroyed once.
TEST_F(LoopTest, AnEventFreedDuringATurnIsNotCalledAndIsDestroyedOnce) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
  struct Watch {
    pa_io_event* other = nullptr;
    int calls = 0, destroyed = 0;
    pa_io_event_flags_t flags = PA_IO_EVENT_NULL;
  } first, second;
  const auto onReady = [](pa_mainloop_api* a, pa_io_event*, int, pa_io_event_flags_t flags,
                          void* user) {
    auto* w = static_cast<Watch*>(user);
    ++w->calls;
    w->flags = flags;
    if (w->other != nullptr) a->io_free(w->other);
    w->other = nullptr;
  };
  const auto onDestroy = [](pa_mainloop_api*, pa_io_event*, void* user) {
    ++static_cast<Watch*>(user)->destroyed;
  };
  pa_io_event* a = nullptr;
  {
    std::lock_guard hold(mutex);
    a = api->io_new(api, pipeEnds[0], PA_IO_EVENT_INPUT, onReady, &first);
    pa_io_event* b = api->io_new(api, pipeEnds[0], PA_IO_EVENT_INPUT, onReady, &second);
    api->io_set_destroy(a, onDestroy);
    api->io_set_destroy(b, onDestroy);
    first.other = b;
  }
  ASSERT_TRUE(turn());
  dontSleep = true;
  ASSERT_TRUE(turn());

  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(first.flags, PA_IO_EVENT_INPUT);
  EXPECT_EQ(second.calls, 0);
  EXPECT_EQ(second.destroyed, 1);
  EXPECT_EQ(first.destroyed, 0);
  EXPECT_EQ(turns[0].watched, 3u);
  EXPECT_EQ(turns[1].watched, 2u) << "a freed event is no longer watched";
  {
    // Freed and destroyed on the next turn, before `first` goes: the loop's
    // own end would otherwise tell a callback of a watch no longer there.
    std::lock_guard hold(mutex);
    api->io_free(a);
  }
  ASSERT_TRUE(turn());
  EXPECT_EQ(first.destroyed, 1);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// A watcher that switches from room to write to input, on a pipe's write
// end that never reads, beside one on a readable pipe that quits the loop.
TEST_F(LoopTest, AWatcherWaitsForWhatItLastAskedAndQuitEndsTheLoop) {
  int out[2], in[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "x", 1), 1);  // never read: ready on every turn
  struct Watch {
    int calls = 0;
    pa_io_event_flags_t flags = PA_IO_EVENT_NULL;
  } writer, reader;
  const auto onWriter = [](pa_mainloop_api* a, pa_io_event* e, int, pa_io_event_flags_t flags,
                           void* user) {
    auto* w = static_cast<Watch*>(user);
    ++w->calls;
    w->flags = flags;
    a->io_enable(e, PA_IO_EVENT_INPUT);
  };
  const auto onReader = [](pa_mainloop_api* a, pa_io_event*, int, pa_io_event_flags_t flags,
                           void* user) {
    auto* w = static_cast<Watch*>(user);
    ++w->calls;
    w->flags = flags;
    if (w->calls == 2) a->quit(a, 0);
  };
  {
    std::lock_guard hold(mutex);
    api->io_new(api, out[1], PA_IO_EVENT_OUTPUT, onWriter, &writer);
    api->io_new(api, in[0], PA_IO_EVENT_INPUT, onReader, &reader);
  }
  ASSERT_TRUE(turn());
  EXPECT_EQ(writer.flags, PA_IO_EVENT_OUTPUT);
  EXPECT_EQ(reader.flags, PA_IO_EVENT_INPUT);

  EXPECT_FALSE(turn()) << "the library asked the loop to quit";
  EXPECT_EQ(writer.calls, 1) << "the watcher still waited for room to write";
  EXPECT_EQ(reader.calls, 2);
  EXPECT_FALSE(turn());
  for (int end : {out[0], out[1], in[0], in[1]}) close(end);
}

}  // namespace
}  // namespace sonavell::audio
