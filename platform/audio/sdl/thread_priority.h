// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Raising an audio thread the way SDL raises its own audio threads (through
// the desktop's real-time service where there is one), for the threads the
// other backends run.
#pragma once

namespace sonavell::audio {

// In rising order, as SDL's own levels.
enum class ThreadPriority { low, normal, high, timeCritical };

enum class Raised { yes, refused, notNow };

// Sets the calling thread's priority: refused when the system refused;
// notNow while SDL's audio starts on another thread (SDL reads its hints
// unguarded meanwhile), to be asked again later.
Raised setThisThreadPriority(ThreadPriority priority);

}  // namespace sonavell::audio
