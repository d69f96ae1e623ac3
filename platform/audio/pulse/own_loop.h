// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Our loop for the sound server's client library (server_loop.h): it
// watches the library's descriptors, runs its timers and the work it defers
// to the next turn.
//
// The library's own loop writes a wake-up pipe for every piece of work
// deferred, even from its own thread, and reads it back on the next turn:
// three system calls more for each packet a stream sends or receives. A
// capture of a busy sink receives hundreds a second. This loop is woken
// only by calls from another thread, which cannot reach it otherwise.
// Every call from another thread that the loop must see (an event made,
// enabled, restarted or freed, a quit) writes the wake-up.
//
// Threading: as server_loop.h says.
#pragma once

#include <poll.h>
#include <pulse/mainloop-api.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/pulse/server_loop.h"

namespace sonavell::audio {

class OwnLoop final : public ServerLoop {
 public:
  OwnLoop(PollFunction poll, void* user);
  ~OwnLoop() override;
  OwnLoop(const OwnLoop&) = delete;
  OwnLoop& operator=(const OwnLoop&) = delete;

  bool ok() const override { return wake_ >= 0; }
  pa_mainloop_api* api() override { return &api_; }
  bool iterate() override;
  void wakeup() override;

 private:
  void wakeIfElsewhere();
  bool deferredWaiting() const;
  int timeout() const;
  void preparePollSet();
  void runDeferred();
  void runTimers();
  void runDescriptors();
  void sweep();

  static pa_io_event* ioNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events,
                            pa_io_event_cb_t callback, void* user);
  static void ioEnable(pa_io_event* event, pa_io_event_flags_t events);
  static void ioFree(pa_io_event* event);
  static void ioSetDestroy(pa_io_event* event, pa_io_event_destroy_cb_t destroy);
  static pa_time_event* timeNew(pa_mainloop_api* api, const struct timeval* when,
                                pa_time_event_cb_t callback, void* user);
  static void timeRestart(pa_time_event* event, const struct timeval* when);
  static void timeFree(pa_time_event* event);
  static void timeSetDestroy(pa_time_event* event, pa_time_event_destroy_cb_t destroy);
  static pa_defer_event* deferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* user);
  static void deferEnable(pa_defer_event* event, int enabled);
  static void deferFree(pa_defer_event* event);
  static void deferSetDestroy(pa_defer_event* event, pa_defer_event_destroy_cb_t destroy);
  static void quit(pa_mainloop_api* api, int result);

  pa_mainloop_api api_{};
  PollFunction poll_;
  void* pollUser_;
  int wake_ = -1;          // an eventfd: readable once another thread changed something
  std::thread::id owner_;  // the thread that iterates, once it has
  bool quit_ = false;

  std::vector<std::unique_ptr<pa_io_event>> ios_;
  std::vector<std::unique_ptr<pa_time_event>> timers_;
  std::vector<std::unique_ptr<pa_defer_event>> deferred_;
  bool anyDead_ = false;
  // What the last poll watched: the wake-up descriptor first, then one
  // entry for each event in `polled_`; rebuilt when an event comes or goes.
  std::vector<pollfd> pollSet_;
  std::vector<pa_io_event*> polled_;
  bool pollSetStale_ = true;
};

}  // namespace sonavell::audio
