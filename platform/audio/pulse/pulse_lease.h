// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A capture's or the output's share of a connection to the sound server
// (pulse_connection.h). The capture and the output share one connection,
// and so one thread, wherever they can: with the live monitor on, the
// server's pieces for the capture and its requests for the output then
// wake one thread once a period instead of two.
//
// Each role has the shared connection once; a second capture (or output)
// while one holds it, a lease taken on the shared connection's own thread
// (from one of its callbacks, where waiting for the server would wait for
// that very thread), and any lease once that connection failed, get a
// connection of their own. The last lease to go ends its connection.
//
// Threading: take and release from any thread; release on the connection's
// own thread only while another lease holds it (a callback runs there only
// while its stream's lease does).
#pragma once

#include <memory>

#include "platform/audio/pulse/pulse_connection.h"
#include "platform/audio/sdl/thread_priority.h"

namespace sonavell::audio {

enum class PulseRole { capture, output };

class PulseLease {
 public:
  PulseLease() = default;
  ~PulseLease() { release(); }
  PulseLease(const PulseLease&) = delete;
  PulseLease& operator=(const PulseLease&) = delete;

  // A connection for `role`, its thread raised to `priority` at least;
  // empty when the server cannot be reached. Taken without the lock.
  static bool take(PulseLease& into, PulseRole role, ThreadPriority priority);
  // Gives the share back, without the connection's lock. Idempotent.
  void release();

  explicit operator bool() const { return connection_ != nullptr; }
  PulseConnection* operator->() const { return connection_.get(); }
  PulseConnection& operator*() const { return *connection_; }

 private:
  std::shared_ptr<PulseConnection> connection_;
  PulseRole role_ = PulseRole::capture;
  bool shared_ = false;  // on the connection both roles may share
};

}  // namespace sonavell::audio
