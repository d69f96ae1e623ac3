// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/pulse_lease.h"

#include <array>
#include <mutex>

namespace sonavell::audio {

namespace {

// The connection both roles may share, and which role holds it now.
// Never held while waiting for a connection's lock, which a callback
// holds while it may release a lease.
std::mutex registryMutex;
std::weak_ptr<PulseConnection> sharedConnection;  // guarded by registryMutex
std::array<bool, 2> held{};                       // guarded by registryMutex

size_t slot(PulseRole role) { return role == PulseRole::capture ? 0 : 1; }

}  // namespace

bool PulseLease::take(PulseLease& into, PulseRole role, ThreadPriority priority) {
  into.release();
  into.role_ = role;
  {
    // The share looked at may become the last one meanwhile, and the last
    // one waits for the connection's thread: it is let go after the lock.
    std::shared_ptr<PulseConnection> current;
    std::lock_guard registry(registryMutex);
    current = sharedConnection.lock();
    if (current && !current->failed() && !held[slot(role)] && !current->onLoopThread()) {
      current->raisePriority(priority);
      held[slot(role)] = true;
      into.connection_ = std::move(current);
      into.shared_ = true;
      return true;
    }
  }
  // Started without the registry's lock, which a callback of the shared
  // connection may take (to make a stream) while that connection's lock is
  // held.
  auto fresh = std::make_shared<PulseConnection>();
  if (!fresh->start("sonavell-pulse", priority)) return false;  // stopped with `fresh`
  fresh->unlock();
  std::shared_ptr<PulseConnection> replaced;
  std::lock_guard registry(registryMutex);
  replaced = sharedConnection.lock();
  // The other role, opening on another thread at the same time, may have
  // made the shared connection meanwhile: this role takes its share there,
  // and the fresh one goes (after the registry's lock, with `fresh`).
  if (replaced && !replaced->failed() && !held[slot(role)] && !replaced->onLoopThread()) {
    replaced->raisePriority(priority);
    held[slot(role)] = true;
    into.connection_ = std::move(replaced);
    into.shared_ = true;
    return true;
  }
  into.shared_ = !replaced || replaced->failed();
  if (into.shared_) {
    // The shared connection is gone or failed: this one takes its place,
    // and its old holders keep theirs until they let it go.
    sharedConnection = fresh;
    held = {};
    held[slot(role)] = true;
  }
  into.connection_ = std::move(fresh);
  return true;
}

void PulseLease::release() {
  if (!connection_) return;
  std::shared_ptr<PulseConnection> last;
  {
    std::lock_guard registry(registryMutex);
    if (shared_ && sharedConnection.lock() == connection_) held[slot(role_)] = false;
    last = std::move(connection_);
    connection_.reset();
  }
  // Dropped outside the registry: the last share stops the connection's
  // thread and waits for it.
  last.reset();
}

}  // namespace sonavell::audio
