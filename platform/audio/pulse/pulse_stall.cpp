// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/pulse_stall.h"

#include <atomic>

namespace sonavell::audio {

namespace {
std::atomic<bool> stalled{false};
}

bool serverStalled() { return stalled.load(std::memory_order_acquire); }

void noteServerStalled() { stalled.store(true, std::memory_order_release); }

void noteServerAnswered() {
  // Loading first means that the usual answer, with no stall noted, only reads the shared flag and
  // does not write to it from every thread.
  if (stalled.load(std::memory_order_relaxed))
    stalled.store(false, std::memory_order_release);
}

}  // namespace sonavell::audio
