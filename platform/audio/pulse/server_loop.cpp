// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/server_loop.h"

#include <atomic>

#include "platform/audio/pulse/own_loop.h"

namespace sonavell::audio {

// Defined in stock_loop.cpp and declared here, not in the header, so that callers go through
// makeServerLoop().
std::unique_ptr<ServerLoop> makeStockLoop(ServerLoop::PollFunction poll, void* user);

namespace {

std::atomic<ServerLoopKind> inUse{ServerLoopKind::ours};

}  // namespace

void useServerLoop(ServerLoopKind kind) { inUse.store(kind, std::memory_order_relaxed); }

ServerLoopKind serverLoopInUse() { return inUse.load(std::memory_order_relaxed); }

std::unique_ptr<ServerLoop> makeServerLoop(ServerLoop::PollFunction poll, void* user) {
  // The kind is read once per loop: a later useServerLoop() leaves loops already made as they are.
  return makeServerLoop(serverLoopInUse(), poll, user);
}

std::unique_ptr<ServerLoop> makeServerLoop(ServerLoopKind kind, ServerLoop::PollFunction poll,
                                           void* user) {
  if (kind == ServerLoopKind::stock) return makeStockLoop(poll, user);
  // Never null: a loop that could not set itself up is returned too, and tells so through ok().
  return std::make_unique<OwnLoop>(poll, user);
}

}  // namespace sonavell::audio
