// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse_connection.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <string>

#include "platform/audio/pulse_stall.h"

namespace sonavell::audio {

void PulseConnection::onContextState(pa_context* context, void* self) {
  auto* me = static_cast<PulseConnection*>(self);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
    me->failed_.store(true, std::memory_order_release);
  me->signal();
}

bool PulseConnection::start(const char* thread, SDL_ThreadPriority priority) {
  loop_ = std::make_unique<PulseLoop>(poll, this);
  if (!loop_->ok()) return false;
  lock();
  priority_.store(priority, std::memory_order_relaxed);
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
  const Clock::time_point deadline = Clock::now() + answerBound;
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
    if (wanted > applied) SDL_SetThreadPriority(static_cast<SDL_ThreadPriority>(wanted));
    applied = std::max(applied, wanted);
    if (!loop_->iterate()) break;
  }
}

void PulseConnection::raisePriority(SDL_ThreadPriority priority) {
  int now = priority_.load(std::memory_order_relaxed);
  while (now < priority && !priority_.compare_exchange_weak(now, priority)) {
  }
  if (now < priority && loop_) loop_->wakeup();
}

void PulseConnection::expectRequests(Clock::duration period) { requests_ = {std::nullopt, period}; }

void PulseConnection::noRequests() { requests_ = {}; }

int PulseConnection::poll(struct pollfd* fds, unsigned long count, int timeout, void* self) {
  auto* me = static_cast<PulseConnection*>(self);
  const auto nfds = static_cast<nfds_t>(count);
  std::unique_lock held(me->mutex_, std::adopt_lock);
  // The loop would sleep (a timeout of zero: it has work left) and a read
  // asked for a wait. Whatever is already there is read first: the server's
  // data comes a packet per turn of the loop, and the wait only once it is
  // all in.
  const std::optional<Clock::time_point> until =
      timeout != 0 && !me->spacingEnded_ && !me->quit_ && me->awaitingAnswer_ == 0
          ? spacingEnd(me->spaceUntil_, me->requests_, Clock::now())
          : std::nullopt;
  if (until) {
    const int pending = ::poll(fds, nfds, 0);
    if (pending != 0) {
      held.release();
      return pending;
    }
    const Clock::time_point started = Clock::now();
    me->spacing_.wait_until(
        held, *until, [me] { return me->spacingEnded_ || me->quit_ || me->awaitingAnswer_ > 0; });
    if (timeout > 0) {
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
      timeout = waited >= timeout ? 0 : timeout - static_cast<int>(waited);
    }
  }
  if (timeout != 0) me->spaceUntil_.reset();
  held.unlock();
  const int ready = ::poll(fds, nfds, timeout);
  held.lock();
  held.release();
  return ready;
}

void PulseConnection::endSpacing() {
  spacingEnded_ = true;
  spaceUntil_.reset();
  spacing_.notify_all();
}

bool PulseConnection::waitLocked(Clock::time_point deadline) {
  if (failed()) return false;
  std::unique_lock held(mutex_, std::adopt_lock);
  // What this thread waits for was asked of the server just now, and goes
  // out and comes back only on the loop's turns: a spacing wait must not
  // hold it back (each of an output's round trips when it opens beside a
  // recording would wait up to a block's time).
  ++awaitingAnswer_;
  spacing_.notify_all();
  const bool inTime = signalled_.wait_until(held, deadline) == std::cv_status::no_timeout;
  --awaitingAnswer_;
  held.release();
  if (!inTime) unanswered();
  return inTime;
}

void PulseConnection::unanswered() {
  failed_.store(true, std::memory_order_release);
  noteServerUnanswered();
}

bool PulseConnection::finish(pa_operation* operation) {
  if (operation == nullptr) return false;
  const Clock::time_point deadline = Clock::now() + answerBound;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
    if (waitLocked(deadline)) continue;
    // Its callback holds pointers into the waiting caller's frame.
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return false;
  }
  pa_operation_unref(operation);
  noteServerAnswered();
  return true;
}

bool PulseConnection::ready(pa_stream* stream) {
  const Clock::time_point deadline = Clock::now() + answerBound;
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
      noteServerAnswered();
      return true;
    }
    if (!PA_STREAM_IS_GOOD(state) || !waitLocked(deadline)) return false;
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
  spacing_.notify_all();
  loop_->wakeup();
  unlock();
  if (thread_.joinable()) thread_.join();
  loop_.reset();
}

}  // namespace sonavell::audio
