// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Raising an audio thread the way SDL raises its own audio threads (through
// the desktop's real-time service where there is one), for the threads the
// other backends run.
#pragma once

namespace sonavell::audio {

// In rising order, as SDL's own levels.
enum class ThreadPriority { low, normal, high, timeCritical };

// Sets the calling thread's priority; false when the system refused.
bool setThisThreadPriority(ThreadPriority priority);

}  // namespace sonavell::audio
