// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What both loops of the server's client library promise (server_loop.h),
// without a server: the loop runs on a thread of its own under the test's
// lock, as a connection runs it, and the test calls in from another thread
// as the library does when a stream is closed or a command is sent.
#include "platform/audio/pulse/server_loop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace sonavell::audio {
namespace {

using namespace std::chrono_literals;

// A deadline only for a hang: the cases judge by what the loop did.
constexpr auto hangGuard = 20s;

std::string nameOf(ServerLoopKind kind) { return kind == ServerLoopKind::ours ? "ours" : "stock"; }

class ServerLoopContract : public ::testing::TestWithParam<ServerLoopKind> {
 protected:
  void SetUp() override {
    loop = makeServerLoop(GetParam(), poll, this);
    ASSERT_TRUE(loop && loop->ok());
    api = loop->api();
  }
  void TearDown() override {
    if (thread.joinable()) {
      {
        std::lock_guard hold(mutex);
        stop = true;
      }
      loop->wakeup();
      thread.join();
    }
    std::lock_guard hold(mutex);
    loop.reset();
  }

  // Turns the loop on its own thread until TearDown().
  void startThread() {
    thread = std::thread([this] {
      std::lock_guard hold(mutex);
      loopThread = std::this_thread::get_id();
      while (!stop && loop->iterate()) {
      }
    });
  }

  // The loop's poll: notes each sleep that nothing had ended yet (its
  // wake-up descriptor not readable on the way in), and any descriptor it
  // found closed.
  static int poll(pollfd* fds, unsigned long count, int timeout, void* user) {
    auto* me = static_cast<ServerLoopContract*>(user);
    std::unique_lock held(me->mutex, std::adopt_lock);
    const int begun = ++me->pollsBegun;
    pollfd wake = fds[0];
    const bool quiet = timeout != 0 && ::poll(&wake, 1, 0) == 0;
    me->asleep = quiet;
    if (quiet) {
      ++me->quietSleeps;
      me->lastWatched = count;
    }
    me->changed.notify_all();
    held.unlock();
    const int ready = ::poll(fds, count, timeout);
    held.lock();
    // The poll in flight when a watch is freed may see its descriptor
    // closed (the kernel looks at each again when woken); the loop ignores
    // it there. A poll begun after the free must not watch it at all.
    for (unsigned long i = 0; i < count; ++i)
      if ((fds[i].revents & POLLNVAL) != 0 && begun > me->freedDuring) ++me->closedPolled;
    ++me->polls;
    me->asleep = false;
    me->changed.notify_all();
    held.release();
    return ready;
  }

  // Waits under `held` until `done`, or fails naming `what`.
  template <typename Done>
  bool waitFor(std::unique_lock<std::mutex>& held, Done done, const char* what) {
    if (changed.wait_for(held, hangGuard, done)) return true;
    ADD_FAILURE() << "the " << nameOf(GetParam()) << " loop never " << what;
    return false;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::unique_ptr<ServerLoop> loop;
  pa_mainloop_api* api = nullptr;
  std::thread thread;
  std::thread::id loopThread;  // guarded by mutex
  bool stop = false;           // guarded by mutex
  int quietSleeps = 0;         // guarded by mutex
  bool asleep = false;         // guarded by mutex: in a quiet sleep now
  int polls = 0;               // guarded by mutex
  int pollsBegun = 0;          // guarded by mutex
  int freedDuring = 1 << 30;   // guarded by mutex: the poll in flight at a free
  int closedPolled = 0;        // guarded by mutex: entries that came back POLLNVAL
  unsigned long lastWatched = 0;
};

// The library frees its socket's watch from the thread that disconnects,
// then closes the socket at once: the sleeping loop must wake, never call
// the freed watch, and poll the closed descriptor no more.
TEST_P(ServerLoopContract, AWatchFreedFromAnotherThreadWakesTheLoopBeforeItsDescriptorCloses) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  struct Watch {
    int calls = 0, destroyed = 0;
  } watch;
  pa_io_event* event = nullptr;
  {
    std::lock_guard hold(mutex);
    event = api->io_new(
        api, ends[0], PA_IO_EVENT_INPUT,
        [](pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* user) {
          ++static_cast<Watch*>(user)->calls;
        },
        &watch);
    api->io_set_destroy(event, [](pa_mainloop_api*, pa_io_event*, void* user) {
      ++static_cast<Watch*>(user)->destroyed;
    });
  }
  startThread();
  std::unique_lock held(mutex);
  ASSERT_TRUE(waitFor(
      held, [&] { return quietSleeps == 1; }, "went to sleep"));
  EXPECT_EQ(lastWatched, 2u) << "the wake-up descriptor and the pipe";
  const int pollsBefore = polls;
  freedDuring = pollsBegun;
  api->io_free(event);
  held.unlock();
  close(ends[0]);  // the write end stays open: its close would wake a poll on the pipe
  held.lock();
  if (!waitFor(
          held, [&] { return polls > pollsBefore; }, "woke for the free"))
    loop->wakeup();  // lets TearDown() end the loop
  ASSERT_TRUE(waitFor(
      held, [&] { return quietSleeps == 2; }, "slept again"));

  EXPECT_EQ(lastWatched, 1u) << "the freed watch is no longer polled";
  EXPECT_EQ(closedPolled, 0) << "the loop polled a descriptor the library had closed";
  EXPECT_EQ(watch.calls, 0);
  EXPECT_EQ(watch.destroyed, 1);
  close(ends[1]);
}

// Work deferred from another thread (a command to send) ends the sleep,
// and runs on the loop's thread.
TEST_P(ServerLoopContract, WorkDeferredFromAnotherThreadRunsOnTheLoopsThread) {
  struct Work {
    std::thread::id ranOn;
    int runs = 0;
  } work;
  pa_defer_event* event = nullptr;
  {
    std::lock_guard hold(mutex);
    event = api->defer_new(
        api,
        [](pa_mainloop_api* a, pa_defer_event* e, void* user) {
          auto* w = static_cast<Work*>(user);
          w->ranOn = std::this_thread::get_id();
          ++w->runs;
          a->defer_enable(e, 0);
        },
        &work);
    api->defer_enable(event, 0);
  }
  startThread();
  std::unique_lock held(mutex);
  ASSERT_TRUE(waitFor(
      held, [&] { return quietSleeps == 1; }, "went to sleep"));
  api->defer_enable(event, 1);
  if (!waitFor(
          held, [&] { return work.runs == 1; }, "ran the work deferred"))
    loop->wakeup();
  EXPECT_EQ(work.ranOn, loopThread);
  api->defer_free(event);
}

// A quit from another thread ends the loop's turns.
TEST_P(ServerLoopContract, AQuitFromAnotherThreadEndsTheLoop) {
  bool ended = false;
  thread = std::thread([&] {
    std::lock_guard hold(mutex);
    while (loop->iterate()) {
    }
    ended = true;
    changed.notify_all();
  });
  std::unique_lock held(mutex);
  ASSERT_TRUE(waitFor(
      held, [&] { return quietSleeps >= 1; }, "went to sleep"));
  api->quit(api, 0);
  if (!waitFor(
          held, [&] { return ended; }, "ended after the quit")) {
    stop = true;
    loop->wakeup();
  }
}

INSTANTIATE_TEST_SUITE_P(BothLoops, ServerLoopContract,
                         ::testing::Values(ServerLoopKind::ours, ServerLoopKind::stock),
                         [](const auto& info) { return nameOf(info.param); });

// Ours also wakes for a timer or deferred work freed from another thread:
// the loop asleep until the timer (an hour away) or with nothing due lets
// it go at once, its destroy callback on the loop's thread. (The stock
// loop lets them go whenever it next wakes.)
class OurLoopFrees : public ServerLoopContract {};

struct Freed {
  std::thread::id destroyedOn;
  int destroyed = 0;
};

void noteDestroyed(void* user) {
  auto* f = static_cast<Freed*>(user);
  f->destroyedOn = std::this_thread::get_id();
  ++f->destroyed;
}

timeval wallIn(std::chrono::seconds from) {
  const auto at = std::chrono::system_clock::now() + from;
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  return {static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
}

// Makes one parked event whose destroy callback counts into `freed`, and
// returns what frees it.
using Park = std::function<void()> (*)(pa_mainloop_api* api, Freed* freed);

std::function<void()> parkTimer(pa_mainloop_api* api, Freed* freed) {
  const timeval later = wallIn(std::chrono::hours(1));
  pa_time_event* e = api->time_new(
      api, &later, [](pa_mainloop_api*, pa_time_event*, const timeval*, void*) {}, freed);
  api->time_set_destroy(e,
                        [](pa_mainloop_api*, pa_time_event*, void* user) { noteDestroyed(user); });
  return [api, e] { api->time_free(e); };
}

std::function<void()> parkWork(pa_mainloop_api* api, Freed* freed) {
  pa_defer_event* e = api->defer_new(
      api, [](pa_mainloop_api*, pa_defer_event*, void*) {}, freed);
  api->defer_enable(e, 0);
  api->defer_set_destroy(
      e, [](pa_mainloop_api*, pa_defer_event*, void* user) { noteDestroyed(user); });
  return [api, e] { api->defer_free(e); };
}

TEST_P(OurLoopFrees, ATimerOrWorkFreedFromAnotherThreadIsLetGoAtOnce) {
  const std::pair<const char*, Park> cases[] = {{"a timer", parkTimer},
                                                {"deferred work", parkWork}};
  Freed freed[2];
  std::function<void()> free[2];
  {
    std::lock_guard hold(mutex);
    for (int i = 0; i < 2; ++i) free[i] = cases[i].second(api, &freed[i]);
  }
  startThread();
  std::unique_lock held(mutex);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].first);
    ASSERT_TRUE(waitFor(
        held, [&] { return asleep; }, "went to sleep"));
    free[i]();
    if (!waitFor(
            held, [&] { return freed[i].destroyed == 1; }, "let the freed event go"))
      loop->wakeup();
    EXPECT_EQ(freed[i].destroyedOn, loopThread);
  }
}

INSTANTIATE_TEST_SUITE_P(Ours, OurLoopFrees, ::testing::Values(ServerLoopKind::ours),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace
}  // namespace sonavell::audio
