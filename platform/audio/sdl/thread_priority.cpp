// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl/thread_priority.h"

#include <SDL.h>

#include "platform/audio/sdl/sdl_session.h"

namespace sonavell::audio {

// Translates the level to SDL's and applies it to the calling thread under the session's lock, so
// that it cannot overlap SDL's audio start.
Raised setThisThreadPriority(ThreadPriority priority) {
  SDL_ThreadPriority level = SDL_THREAD_PRIORITY_LOW;
  switch (priority) {
    case ThreadPriority::low: level = SDL_THREAD_PRIORITY_LOW; break;
    case ThreadPriority::normal: level = SDL_THREAD_PRIORITY_NORMAL; break;
    case ThreadPriority::high: level = SDL_THREAD_PRIORITY_HIGH; break;
    case ThreadPriority::timeCritical: level = SDL_THREAD_PRIORITY_TIME_CRITICAL; break;
  }
  bool raised = false;
  // The lambda has run by the time this returns true; on false it never ran, and `raised` means
  // nothing.
  if (!outsideSdlStart([&] { raised = SDL_SetThreadPriority(level) == 0; })) return Raised::notNow;
  return raised ? Raised::yes : Raised::refused;
}

}  // namespace sonavell::audio
