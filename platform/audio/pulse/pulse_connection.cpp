// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/pulse_connection.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/audio/pulse/pulse_stall.h"

namespace sonavell::audio {

namespace {

// Nothing could answer: the loop that would run the answer is this very
// thread, and the hang would otherwise be found only by the user.
[[noreturn]] void refuseWaitOnLoopThread() {
  std::fputs("sonavell: waiting for the sound server on its own loop's thread\n", stderr);
  std::abort();
}

}  // namespace

void PulseConnection::onContextState(pa_context* context, void* self) {
  auto* me = static_cast<PulseConnection*>(self);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
    me->failed_.store(true, std::memory_order_release);
  me->signal();
}

bool PulseConnection::start(const char* thread, ThreadPriority priority) {
  loop_ = makeServerLoop(poll, this);
  if (!loop_->ok()) return false;
  lock();
  priority_.store(static_cast<int>(priority), std::memory_order_relaxed);
  thread_ = std::thread([this, name = std::string(thread)] { run(name); });
  loopId_ = thread_.get_id();
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Sonavell");
  context_ = pa_context_new_with_proplist(loop_->api(), "Sonavell", properties);
  pa_proplist_free(properties);
  if (context_ != nullptr && connect()) return true;
  unlock();
  return false;
}

bool PulseConnection::connect() {
  pa_context_set_state_callback(context_, onContextState, this);
  // The server SDL talks to, or none: never start one of our own.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  const Clock::time_point deadline = Clock::now() + answerBound();
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) {
      noteServerAnswered();
      return true;
    }
    if (!PA_CONTEXT_IS_GOOD(state) || !waitLocked(deadline)) return false;
  }
}

void PulseConnection::run(std::string name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  std::lock_guard hold(mutex_);
  int applied = -1;
  while (!quit_) {
    // The loop's thread must be woken in time on a busy machine, as SDL's
    // own audio threads are: raised the way SDL raises those (the desktop's
    // RealtimeKit, or a lower nice value where the process may set one).
    const int wanted = priority_.load(std::memory_order_relaxed);
    if (wanted > applied &&
        setThisThreadPriority(static_cast<ThreadPriority>(wanted)) != Raised::notNow)
      applied = wanted;
    if (!loop_->iterate()) break;
  }
}

void PulseConnection::raisePriority(ThreadPriority priority) {
  const int wanted = static_cast<int>(priority);
  int now = priority_.load(std::memory_order_relaxed);
  while (now < wanted && !priority_.compare_exchange_weak(now, wanted)) {
  }
  if (now < wanted && loop_) loop_->wakeup();
}

void PulseConnection::expectRequests(Clock::duration period) { requests_ = {std::nullopt, period}; }

void PulseConnection::noRequests() { requests_ = {}; }

int PulseConnection::poll(struct pollfd* fds, unsigned long count, int timeout, void* self) {
  auto* me = static_cast<PulseConnection*>(self);
  std::unique_lock held(me->mutex_, std::adopt_lock);
  const int ready = me->pollLocked(held, fds, static_cast<nfds_t>(count), timeout);
  held.release();
  return ready;
}

int PulseConnection::pollLocked(std::unique_lock<std::mutex>& held, pollfd* fds, nfds_t count,
                                int timeout) {
  if (const std::optional<Clock::time_point> until = spacingDue(timeout)) {
    // Whatever is already there is read first: the server's data comes a
    // packet per turn of the loop, and the wait only once it is all in.
    if (const int pending = ::poll(fds, count, 0); pending != 0) return pending;
    const Clock::time_point started = Clock::now();
    // Woken by another thread: the loop runs what that thread asked for
    // (a command goes out), and its next poll waits for the rest.
    if (spacingWait(held, fds[0], *until)) return 1;
    if (timeout > 0) {
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
      timeout = waited >= timeout ? 0 : timeout - static_cast<int>(waited);
    }
  }
  if (timeout != 0) spaceUntil_.reset();
  held.unlock();
  const int ready = ::poll(fds, count, timeout);
  held.lock();
  if (timeout != 0) {
    ++wakes_.sleeps;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) ++wakes_.byWakeUp;
  }
  return ready;
}

std::optional<PulseConnection::Clock::time_point> PulseConnection::spacingDue(int timeout) const {
  // Only where the loop would sleep (a timeout of zero: it has work left)
  // and a read asked for a wait; never while a thread waits for an answer.
  if (timeout == 0 || spacingEnded_ || quit_ || awaitingAnswer_ > 0) return std::nullopt;
  return spacingEnd(spaceUntil_, requests_, Clock::now());
}

bool PulseConnection::spacingWait(std::unique_lock<std::mutex>& held, pollfd& wake,
                                  Clock::time_point until) {
  ++wakes_.spacingWaits;
  const auto left = std::max(until - Clock::now(), Clock::duration::zero());
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
  const timespec span{static_cast<time_t>(whole.count()),
                      static_cast<long>(std::chrono::nanoseconds(left - whole).count())};
  held.unlock();
  const int woken = ::ppoll(&wake, 1, &span, nullptr);
  held.lock();
  if (woken <= 0) return false;
  ++wakes_.spacingWoken;
  return true;
}

void PulseConnection::endSpacing() {
  spacingEnded_ = true;
  spaceUntil_.reset();
  if (!onLoopThread()) loop_->wakeup();
}

bool PulseConnection::waitLocked(Clock::time_point deadline) {
  if (onLoopThread()) refuseWaitOnLoopThread();
  if (failed()) return false;
  std::unique_lock held(mutex_, std::adopt_lock);
  // What this thread waits for was asked of the server just now, and goes
  // out and comes back only on the loop's turns: a spacing wait must not
  // hold it back (each of an output's round trips when it opens beside a
  // recording would wait up to a block's time).
  ++awaitingAnswer_;
  loop_->wakeup();
  // Bounded: every caller's deadline is answerBound() after it asked.
  const bool inTime = signalled_.wait_until(held, deadline) == std::cv_status::no_timeout;
  --awaitingAnswer_;
  held.release();
  if (!inTime) unanswered();
  return inTime;
}

void PulseConnection::unanswered() {
  failed_.store(true, std::memory_order_release);
  noteServerStalled();
}

PulseConnection::Waiter::Waiter(PulseConnection& connection) : connection_(connection) {
  if (connection.onLoopThread()) refuseWaitOnLoopThread();
  connection.mutex_.lock();
}

bool PulseConnection::Waiter::finish(pa_operation* operation) {
  if (operation == nullptr) return false;
  const Clock::time_point deadline = Clock::now() + answerBound();
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
    if (connection_.waitLocked(deadline)) continue;
    // Its callback holds pointers into the waiting caller's frame.
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return false;
  }
  pa_operation_unref(operation);
  noteServerAnswered();
  return true;
}

bool PulseConnection::Waiter::ready(pa_stream* stream) {
  const Clock::time_point deadline = Clock::now() + answerBound();
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
      noteServerAnswered();
      return true;
    }
    if (!PA_STREAM_IS_GOOD(state) || !connection_.waitLocked(deadline)) return false;
  }
}

void PulseConnection::closeStream(pa_stream*& stream) {
  if (stream == nullptr) return;
  // Under the lock no callback runs, and with the callbacks taken off and
  // the stream gone none can start.
  pa_stream_set_state_callback(stream, nullptr, nullptr);
  pa_stream_set_read_callback(stream, nullptr, nullptr);
  pa_stream_set_write_callback(stream, nullptr, nullptr);
  pa_stream_set_underflow_callback(stream, nullptr, nullptr);
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
  stream = nullptr;
}

void PulseConnection::stop() {
  if (loop_ == nullptr) return;
  lock();
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  quit_ = true;
  failed_.store(true, std::memory_order_release);
  loop_->wakeup();
  unlock();
  // Ends without the server: the thread sees quit_ on its next turn, and
  // the turn it is in ends at once. Its one sleep is a poll (or a spacing
  // wait) on the loop's wake-up descriptor, which the wakeup() above made
  // readable; libpulse only ever writes to its socket without blocking; and
  // no callback on that thread waits (a Waiter there aborts), it only takes
  // locks that are held for a push or a mix.
  if (thread_.joinable()) thread_.join();
  loop_.reset();
}

}  // namespace sonavell::audio
