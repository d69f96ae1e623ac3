// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The loop that hosts the sound server's client library on a connection's
// thread (pulse_connection.h), behind one seam: the connection sees only
// this, and makeServerLoop() is the one place that picks which loop it is.
//
// Two loops keep the same contract. Ours (own_loop.h) costs no system
// call of its own for work the library defers on the loop's thread; the
// library's stock one (stock_loop.cpp) writes and reads its wake-up pipe for
// each. Both sleep through the poll function they were given, with the
// wake-up descriptor first in its set, so that the connection's spacing
// wait can sleep on that descriptor alone.
//
// The contract, for both:
// - every call, the library's calls into api() included, under the owner's
//   lock; iterate() on one thread, the loop's, which lets the lock go only
//   inside the poll function;
// - a call from another thread that changes what the loop waits for (an
//   event made, enabled or restarted, a descriptor's watch freed, a quit)
//   ends its sleep, so a sleeping loop never polls a descriptor the library
//   has let go (ours also wakes for a timer or deferred work freed; the
//   stock one need not: a freed timer only ends a sleep early, freed work
//   leaves less to do);
// - a freed event's callback is not called again, and its destroy callback
//   runs once, on the loop's thread.
#pragma once

#include <poll.h>
#include <pulse/mainloop-api.h>

#include <memory>

namespace sonavell::audio {

class ServerLoop {
 public:
  // Sleeps like poll(2), the loop's wake-up descriptor in fds[0]; entered
  // and left with the owner's lock held.
  using PollFunction = int (*)(pollfd* fds, unsigned long count, int timeout, void* user);

  virtual ~ServerLoop() = default;

  // False when the loop could not make its wake-up descriptor.
  virtual bool ok() const = 0;
  virtual pa_mainloop_api* api() = 0;
  // One turn on the loop's thread: sleeps until a descriptor is ready, a
  // timer is due or another thread woke it (not at all while deferred work
  // waits), then runs what became due. False once the library asked the
  // loop to quit, or the poll failed.
  virtual bool iterate() = 0;
  // From any thread: the sleep of the current or next turn ends at once.
  virtual void wakeup() = 0;
};

enum class ServerLoopKind { ours, stock };

// The loop every connection made from now on runs: ours unless a benchmark
// or a test asked for the stock one. From any thread.
void useServerLoop(ServerLoopKind kind);
ServerLoopKind serverLoopInUse();

std::unique_ptr<ServerLoop> makeServerLoop(ServerLoop::PollFunction poll, void* user);
std::unique_ptr<ServerLoop> makeServerLoop(ServerLoopKind kind, ServerLoop::PollFunction poll,
                                           void* user);

}  // namespace sonavell::audio
