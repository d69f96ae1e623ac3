// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One connection to the sound server on a thread of its own: the server's
// client library runs its loop there and calls every callback of the
// connection's streams on it, under the connection's lock. Our capture and
// our output share one where they can (pulse_lease.h): a wake-up of a
// thread costs more than most of what it then does, and one thread woken
// once a period serves both.
//
// The loop (server_loop.h) is driven here rather than in the library's
// threaded loop, so that a callback may ask the thread to wait a while
// before it next sleeps on the socket (spaceUntil), and what the server
// sends meanwhile is read in one wake-up. The wait comes only once the loop
// has nothing left to do, so whatever was already there is read first. It
// sleeps on the loop's wake-up descriptor alone: a command another thread
// sends without waiting (a cork, a stream's disconnect) wakes the loop,
// goes out at once, and the wait then goes on to its end.
//
// A write request the output expects (expectRequests) bounds the capture's
// spacing wait (spacing_end.h), and both are served in one wake-up.
//
// Every wait for the server's answer (connecting, a stream getting ready,
// an operation ending) gives up after answerBound and fails as it would
// with no server: a stopped server (SIGSTOP) never answers, and the
// library's own timeout (about 26 s) is far longer than a window may stand
// still. A connection that let a wait pass its bound counts as failed, so
// no new stream is made on it, and the server as stalled
// (pulse_stall.h) until it answers again.
//
// Threading: start() and stop() from any thread but the loop's own; the
// calls in between under lock() (a stream's callbacks already hold it, and
// lock() on the loop's thread is no lock at all). Waiting for the server's
// answer takes a Waiter, which only another thread can hold: the loop's
// thread would wait for itself.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio/pulse/server_loop.h"
#include "platform/audio/pulse/spacing_end.h"
#include "platform/audio/sdl/thread_priority.h"

namespace sonavell::audio {

class PulseConnection {
 public:
  using Clock = std::chrono::steady_clock;
  class Waiter;

  // Why the loop's thread woke from its sleeps, counted under the lock
  // (for tests and benchmarks).
  struct Wakes {
    uint64_t sleeps = 0;        // polls that could sleep (a timeout other than zero)
    uint64_t byWakeUp = 0;      // ... ended by the loop's wake-up descriptor
    uint64_t spacingWaits = 0;  // spacing waits begun
    uint64_t spacingWoken = 0;  // ... cut short by a call from another thread
  };

  // How long one wait for the server may take. A server that answers at
  // all does so within milliseconds, a busy one under a sanitizer within
  // a few hundred; a window that stands still for about five seconds is
  // reported as not responding by desktops. A call that opens a device
  // waits for one answer past its bound at most: the next finds the
  // connection failed.
  static constexpr Clock::duration defaultAnswerBound = std::chrono::seconds(3);
  static Clock::duration answerBound() { return Clock::duration(answerBound_.load()); }
  // For tests: a bound longer than the test's own guard, so that a call
  // that waits for a stopped server is seen to wait rather than give up.
  static void setAnswerBound(Clock::duration bound) { answerBound_.store(bound.count()); }

  PulseConnection() = default;
  ~PulseConnection() { stop(); }
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Starts the loop's thread, named `thread` and raised to `priority`, and
  // connects to the server SDL talks to; true with the lock held. False,
  // without the lock, when there is no server (one is never started for
  // us); stop() then cleans up.
  bool start(const char* thread, ThreadPriority priority);
  // Disconnects and ends the thread; every stream must be gone already.
  // Without the lock. Idempotent.
  void stop();

  // On the loop's own thread the lock is already held: a callback closing
  // a stream of the same connection must not wait for itself.
  void lock() {
    if (!onLoopThread()) mutex_.lock();
  }
  void unlock() {
    if (!onLoopThread()) mutex_.unlock();
  }
  bool onLoopThread() const { return std::this_thread::get_id() == loopId_; }
  // Under the lock: wakes a Waiter's wait (from a callback).
  void signal() { signalled_.notify_all(); }
  // Under the lock: takes every callback off `stream`, disconnects it and
  // lets it go; none of its callbacks runs after this. Null stays null.
  void closeStream(pa_stream*& stream);
  Wakes wakes() const { return wakes_; }  // under the lock

  // From a callback: the thread waits until `when` before it next sleeps on
  // the socket (a later call moves it). Nothing is read meanwhile; what
  // another thread asks of the loop (a command to send) runs at once.
  void spaceUntil(Clock::time_point when) { spaceUntil_ = when; }
  // Under the lock: ends a spacing wait at once, and no later one starts
  // until allowSpacing() (a stream is about to be paused or closed).
  void endSpacing();
  void allowSpacing() { spacingEnded_ = false; }

  // Under the lock: a stream on this connection expects the server to ask
  // for data every `period`, and tells each time it did (requestCame, from
  // its callback); none from noRequests() on.
  void expectRequests(Clock::duration period);
  void requestCame(Clock::time_point when) { requests_.last = when; }
  void noRequests();

  // From any thread: the loop's thread runs at `priority` at least from its
  // next turn on (users sharing it may ask for more than who started it).
  void raisePriority(ThreadPriority priority);
  // From any thread: the connection to the server failed or ended, and a
  // new stream must not be made on it.
  bool failed() const { return failed_.load(std::memory_order_acquire); }

  pa_context* context() const { return context_; }

 private:
  bool connect();  // under the lock
  // The thread: iterates the loop, holding the lock except while it polls.
  void run(std::string name);
  // The loop's poll, with the lock held on the way in and out.
  static int poll(struct pollfd* fds, unsigned long count, int timeout, void* self);
  int pollLocked(std::unique_lock<std::mutex>& held, pollfd* fds, nfds_t count, int timeout);
  // When a spacing wait of a poll with `timeout` ends; none for no wait.
  std::optional<Clock::time_point> spacingDue(int timeout) const;
  // Sleeps on the wake-up descriptor alone until `until`; true when a call
  // from another thread ended the wait first.
  bool spacingWait(std::unique_lock<std::mutex>& held, pollfd& wake, Clock::time_point until);
  // Waits for a signal() on the lock held by the caller, never on the
  // loop's own thread; false, with the connection failed, once `deadline`
  // has passed.
  bool waitLocked(Clock::time_point deadline);
  void unanswered();
  static void onContextState(pa_context* context, void* self);

  std::mutex mutex_;
  std::condition_variable signalled_;  // with mutex_: waitLocked() and signal()
  std::thread thread_;
  std::thread::id loopId_;  // thread_'s, set before any other thread sees the connection
  std::atomic<int> priority_{static_cast<int>(ThreadPriority::low)};  // the highest asked for
  std::unique_ptr<ServerLoop> loop_;
  pa_context* context_ = nullptr;
  bool quit_ = false;                            // guarded by mutex_
  std::optional<Clock::time_point> spaceUntil_;  // guarded by mutex_
  bool spacingEnded_ = false;                    // guarded by mutex_
  int awaitingAnswer_ = 0;                       // guarded by mutex_: threads in waitLocked()
  WriteRequests requests_;                       // guarded by mutex_
  Wakes wakes_;                                  // guarded by mutex_
  std::atomic<bool> failed_{false};
  inline static std::atomic<Clock::rep> answerBound_{defaultAnswerBound.count()};
};

// The lock of a connection, held by a thread that may wait for the server's
// answers: any thread but the connection's own loop's, which runs the
// answers and so would wait for itself (a callback has the connection, but
// never a Waiter: making one there aborts, naming the fault).
class PulseConnection::Waiter {
 public:
  explicit Waiter(PulseConnection& connection);
  ~Waiter() { connection_.mutex_.unlock(); }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  PulseConnection* operator->() const { return &connection_; }
  // Waits for `operation` to end and lets it go; false for none (the call
  // that should have made it failed), or when the server did not end it
  // within answerBound (it is cancelled: its callback never runs).
  bool finish(pa_operation* operation);
  // Waits for `stream` to be ready; false once it failed, or when it is not
  // ready within answerBound. The stream's state callback must signal().
  bool ready(pa_stream* stream);

 private:
  PulseConnection& connection_;
};

}  // namespace sonavell::audio
