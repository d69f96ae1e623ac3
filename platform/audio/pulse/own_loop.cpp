// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/own_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>

using sonavell::audio::OwnLoop;

// The library declares its events and leaves them to the loop to define.
struct pa_io_event {
  OwnLoop* loop;
  int fd;
  pa_io_event_flags_t events;
  pa_io_event_cb_t callback;
  void* user;
  pa_io_event_destroy_cb_t destroy = nullptr;
  bool dead = false;
  int slot = -1;  // its entry in the loop's poll set, once built
};

struct pa_time_event {
  OwnLoop* loop;
  pa_time_event_cb_t callback;
  void* user;
  bool armed = false;
  timeval when{};  // as the library gave it: the wall clock
  std::chrono::steady_clock::time_point due{};
  pa_time_event_destroy_cb_t destroy = nullptr;
  bool dead = false;
};

struct pa_defer_event {
  OwnLoop* loop;
  pa_defer_event_cb_t callback;
  void* user;
  bool enabled = true;
  pa_defer_event_destroy_cb_t destroy = nullptr;
  bool dead = false;
};

namespace sonavell::audio {

namespace {

using Clock = std::chrono::steady_clock;

short pollFlags(pa_io_event_flags_t events) {
  return static_cast<short>(((events & PA_IO_EVENT_INPUT) != 0 ? POLLIN : 0) |
                            ((events & PA_IO_EVENT_OUTPUT) != 0 ? POLLOUT : 0) |
                            ((events & PA_IO_EVENT_HANGUP) != 0 ? POLLHUP : 0) |
                            ((events & PA_IO_EVENT_ERROR) != 0 ? POLLERR : 0));
}

pa_io_event_flags_t eventFlags(short revents) {
  return static_cast<pa_io_event_flags_t>(((revents & POLLIN) != 0 ? PA_IO_EVENT_INPUT : 0) |
                                          ((revents & POLLOUT) != 0 ? PA_IO_EVENT_OUTPUT : 0) |
                                          ((revents & POLLHUP) != 0 ? PA_IO_EVENT_HANGUP : 0) |
                                          ((revents & POLLERR) != 0 ? PA_IO_EVENT_ERROR : 0));
}

// The library gives times on the wall clock (it uses its own monotonic
// times only with its own loop); the loop keeps them on the steady clock,
// so a change of the system's time does not stall or rush a timer.
Clock::time_point steadyFrom(const timeval& when) {
  const auto wall = std::chrono::system_clock::time_point(std::chrono::seconds(when.tv_sec) +
                                                          std::chrono::microseconds(when.tv_usec));
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(wall - std::chrono::system_clock::now());
}

OwnLoop* loopOf(pa_mainloop_api* api) { return static_cast<OwnLoop*>(api->userdata); }

// Moves the events marked dead out of `from`, for their destroy callbacks.
template <typename Event>
std::vector<std::unique_ptr<Event>> takeDead(std::vector<std::unique_ptr<Event>>& from) {
  std::vector<std::unique_ptr<Event>> dead;
  for (auto& event : from)
    if (event->dead) dead.push_back(std::move(event));
  std::erase(from, nullptr);
  return dead;
}

template <typename Event>
void destroyAll(pa_mainloop_api* api, std::vector<std::unique_ptr<Event>> events) {
  for (auto& event : events)
    if (event->destroy != nullptr) event->destroy(api, event.get(), event->user);
}

}  // namespace

OwnLoop::OwnLoop(PollFunction poll, void* user) : poll_(poll), pollUser_(user) {
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  api_.userdata = this;
  api_.io_new = ioNew;
  api_.io_enable = ioEnable;
  api_.io_free = ioFree;
  api_.io_set_destroy = ioSetDestroy;
  api_.time_new = timeNew;
  api_.time_restart = timeRestart;
  api_.time_free = timeFree;
  api_.time_set_destroy = timeSetDestroy;
  api_.defer_new = deferNew;
  api_.defer_enable = deferEnable;
  api_.defer_free = deferFree;
  api_.defer_set_destroy = deferSetDestroy;
  api_.quit = quit;
}

OwnLoop::~OwnLoop() {
  // Whatever the library left behind is destroyed as its own loop would.
  destroyAll(&api_, std::move(ios_));
  destroyAll(&api_, std::move(timers_));
  destroyAll(&api_, std::move(deferred_));
  if (wake_ >= 0) close(wake_);
}

bool OwnLoop::iterate() {
  owner_ = std::this_thread::get_id();
  if (quit_) return false;
  preparePollSet();
  for (pollfd& entry : pollSet_) entry.revents = 0;
  const int ready = poll_(pollSet_.data(), pollSet_.size(), timeout(), pollUser_);
  if (ready < 0 && errno != EINTR) return false;
  if ((pollSet_.front().revents & POLLIN) != 0) {
    uint64_t count = 0;
    if (read(wake_, &count, sizeof count) < 0) count = 0;  // already read: nothing to do
  }
  // As in the library's own loop: a turn with deferred work does only that
  // (it polled without sleeping); what the poll found is seen again next turn.
  if (deferredWaiting()) {
    runDeferred();
  } else {
    runTimers();
    if (!quit_) runDescriptors();
  }
  sweep();
  return !quit_;
}

void OwnLoop::wakeup() {
  const uint64_t one = 1;
  // A full counter is still readable, which is all a wake-up needs.
  if (write(wake_, &one, sizeof one) < 0) return;
}

void OwnLoop::wakeIfElsewhere() {
  // The loop's own thread is awake by definition; another thread's change
  // must end the sleep so that the next turn sees it.
  if (std::this_thread::get_id() != owner_) wakeup();
}

bool OwnLoop::deferredWaiting() const {
  return std::any_of(deferred_.begin(), deferred_.end(),
                     [](const auto& event) { return !event->dead && event->enabled; });
}

int OwnLoop::timeout() const {
  if (deferredWaiting()) return 0;
  std::optional<Clock::time_point> next;
  for (const auto& timer : timers_)
    if (!timer->dead && timer->armed && (!next || timer->due < *next)) next = timer->due;
  if (!next) return -1;
  const auto left = *next - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

void OwnLoop::preparePollSet() {
  if (!pollSetStale_) return;
  pollSet_.clear();
  polled_.clear();
  pollSet_.push_back({wake_, POLLIN, 0});
  for (const auto& io : ios_) {
    if (io->dead) continue;
    io->slot = static_cast<int>(pollSet_.size());
    pollSet_.push_back({io->fd, pollFlags(io->events), 0});
    polled_.push_back(io.get());
  }
  pollSetStale_ = false;
}

// The callbacks below may add and free events: new ones are appended (and
// wait for the next turn), freed ones are only marked until sweep().
void OwnLoop::runDeferred() {
  const size_t count = deferred_.size();
  for (size_t i = 0; i < count && !quit_; ++i) {
    pa_defer_event* event = deferred_[i].get();
    if (!event->dead && event->enabled) event->callback(&api_, event, event->user);
  }
}

void OwnLoop::runTimers() {
  const Clock::time_point now = Clock::now();
  const size_t count = timers_.size();
  for (size_t i = 0; i < count && !quit_; ++i) {
    pa_time_event* event = timers_[i].get();
    if (event->dead || !event->armed || event->due > now) continue;
    event->armed = false;  // a timer fires once until restarted
    event->callback(&api_, event, &event->when, event->user);
  }
}

void OwnLoop::runDescriptors() {
  for (size_t i = 0; i < polled_.size() && !quit_; ++i) {
    pa_io_event* event = polled_[i];
    const short got = pollSet_[i + 1].revents;
    if (event->dead || got == 0) continue;
    event->callback(&api_, event, event->fd, eventFlags(got), event->user);
  }
}

void OwnLoop::sweep() {
  if (!anyDead_) return;
  anyDead_ = false;
  // Taken out first: a destroy callback may make or free events itself.
  auto ios = takeDead(ios_);
  auto timers = takeDead(timers_);
  auto deferred = takeDead(deferred_);
  destroyAll(&api_, std::move(ios));
  destroyAll(&api_, std::move(timers));
  destroyAll(&api_, std::move(deferred));
}

pa_io_event* OwnLoop::ioNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events,
                            pa_io_event_cb_t callback, void* user) {
  OwnLoop* loop = loopOf(api);
  loop->ios_.push_back(std::make_unique<pa_io_event>(
      pa_io_event{.loop = loop, .fd = fd, .events = events, .callback = callback, .user = user}));
  loop->pollSetStale_ = true;
  loop->wakeIfElsewhere();
  return loop->ios_.back().get();
}

void OwnLoop::ioEnable(pa_io_event* event, pa_io_event_flags_t events) {
  OwnLoop* loop = event->loop;
  if (event->events == events) return;
  event->events = events;
  // The library changes what it waits for after nearly every packet; on the
  // loop's own thread that is a change in place, as nothing is polling.
  if (std::this_thread::get_id() == loop->owner_ && !loop->pollSetStale_ && event->slot >= 0) {
    loop->pollSet_[static_cast<size_t>(event->slot)].events = pollFlags(events);
    return;
  }
  loop->pollSetStale_ = true;
  loop->wakeIfElsewhere();
}

// A free from another thread must end the sleep: the library may close the
// descriptor next, and a loop still asleep on it would be woken by nothing
// that descriptor's peer sends, or poll it closed on its next turn.
void OwnLoop::ioFree(pa_io_event* event) {
  event->dead = true;
  event->loop->anyDead_ = true;
  event->loop->pollSetStale_ = true;
  event->loop->wakeIfElsewhere();
}

void OwnLoop::ioSetDestroy(pa_io_event* event, pa_io_event_destroy_cb_t destroy) {
  event->destroy = destroy;
}

pa_time_event* OwnLoop::timeNew(pa_mainloop_api* api, const struct timeval* when,
                                pa_time_event_cb_t callback, void* user) {
  OwnLoop* loop = loopOf(api);
  loop->timers_.push_back(std::make_unique<pa_time_event>(
      pa_time_event{.loop = loop, .callback = callback, .user = user}));
  pa_time_event* event = loop->timers_.back().get();
  timeRestart(event, when);
  return event;
}

void OwnLoop::timeRestart(pa_time_event* event, const struct timeval* when) {
  event->armed = when != nullptr;
  if (!event->armed) return;
  event->when = *when;
  event->due = steadyFrom(*when);
  event->loop->wakeIfElsewhere();
}

// Freed timers and work wake it too, so that their destroy callbacks run
// on the next turn rather than at whatever woke the loop next.
void OwnLoop::timeFree(pa_time_event* event) {
  event->dead = true;
  event->loop->anyDead_ = true;
  event->loop->wakeIfElsewhere();
}

void OwnLoop::timeSetDestroy(pa_time_event* event, pa_time_event_destroy_cb_t destroy) {
  event->destroy = destroy;
}

pa_defer_event* OwnLoop::deferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* user) {
  OwnLoop* loop = loopOf(api);
  loop->deferred_.push_back(std::make_unique<pa_defer_event>(
      pa_defer_event{.loop = loop, .callback = callback, .user = user}));
  loop->wakeIfElsewhere();
  return loop->deferred_.back().get();
}

void OwnLoop::deferEnable(pa_defer_event* event, int enabled) {
  event->enabled = enabled != 0;
  if (event->enabled) event->loop->wakeIfElsewhere();
}

void OwnLoop::deferFree(pa_defer_event* event) {
  event->dead = true;
  event->loop->anyDead_ = true;
  event->loop->wakeIfElsewhere();
}

void OwnLoop::deferSetDestroy(pa_defer_event* event, pa_defer_event_destroy_cb_t destroy) {
  event->destroy = destroy;
}

void OwnLoop::quit(pa_mainloop_api* api, int) {
  OwnLoop* loop = loopOf(api);
  loop->quit_ = true;
  loop->wakeIfElsewhere();
}

}  // namespace sonavell::audio
