// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/pulse_stall.h"

#include <atomic>

namespace sonavell::audio {

namespace {
std::atomic<bool> unanswered{false};
}

bool serverUnanswered() { return unanswered.load(std::memory_order_acquire); }

void noteServerUnanswered() { unanswered.store(true, std::memory_order_release); }

void noteServerAnswered() {
  if (unanswered.load(std::memory_order_relaxed))
    unanswered.store(false, std::memory_order_release);
}

}  // namespace sonavell::audio
