// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl/sdl_session.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace sonavell::audio {

namespace {

// SDL's audio starts on a thread of its own: its sound-server driver waits
// for the server with no bound of its own (30 s on a server that does not
// answer), and callers wait for it until startBound after it began, the
// same bound as every other wait for the server; a call after that fails at
// once, as with no server, until the start ends. A start that fails is
// tried again by the next call, as before any start.
std::atomic<std::chrono::milliseconds::rep> startBoundMs{3000};
// What the window's calls wait of a start: SDL's server driver comes up
// within milliseconds on a server that answers.
constexpr auto startGlance = std::chrono::milliseconds(30);

std::chrono::milliseconds startBound() { return std::chrono::milliseconds(startBoundMs.load()); }

enum class Start { none, running, up };

std::mutex sessionMutex;
std::condition_variable startEnded;               // with sessionMutex
Start state = Start::none;                        // guarded by sessionMutex
std::chrono::steady_clock::time_point startedAt;  // guarded by sessionMutex

int startAudio(void*) {
  // Monitor sources ("what the computer plays") are capture devices only
  // when this is set before the subsystem starts.
  SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Sonavell");
  // SDL's audio brings up its event queue, which would turn SIGINT and SIGTERM
  // into quit events that nothing here reads: the program could not be ended.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  std::lock_guard lock(sessionMutex);
  state = started ? Start::up : Start::none;
  startEnded.notify_all();
  return 0;
}

void beginLocked() {
  if (state == Start::none && SDL_WasInit(SDL_INIT_AUDIO) != 0) state = Start::up;
  if (state != Start::none) return;
  state = Start::running;
  startedAt = std::chrono::steady_clock::now();
  // SDL's own thread, whose per-thread data SDL frees when it ends; left
  // to itself, as the program may end while it still waits.
  if (SDL_Thread* starter = SDL_CreateThread(startAudio, "sonavell-sdl-start", nullptr))
    SDL_DetachThread(starter);
  else
    state = Start::none;
}

}  // namespace

bool sdlAudioReadyBy(std::chrono::steady_clock::time_point by) {
  std::unique_lock lock(sessionMutex);
  beginLocked();
  startEnded.wait_until(lock, std::min(by, startedAt + startBound()),
                        [] { return state != Start::running; });
  return state == Start::up;
}

bool sdlAudioReadySoon() {
  std::unique_lock lock(sessionMutex);
  beginLocked();
  const auto glance = std::min<std::chrono::milliseconds>(startGlance, startBound());
  startEnded.wait_until(lock, startedAt + glance, [] { return state != Start::running; });
  return state == Start::up;
}

void setSdlStartBound(std::chrono::milliseconds bound) { startBoundMs.store(bound.count()); }

bool sdlAudioReady() { return sdlAudioReadyBy(std::chrono::steady_clock::time_point::max()); }

bool sdlAudioUp() {
  std::lock_guard lock(sessionMutex);
  return state == Start::up;
}

bool outsideSdlStart(const std::function<void()>& call) {
  std::lock_guard lock(sessionMutex);
  if (state == Start::running) return false;
  call();
  return true;
}

bool sdlAudioStarting() {
  std::lock_guard lock(sessionMutex);
  return state == Start::running;
}

std::string sdlDriverName() {
  std::lock_guard lock(sessionMutex);
  const char* name = state == Start::up ? SDL_GetCurrentAudioDriver() : nullptr;
  return name != nullptr ? name : "";
}

bool onSoundServer(const char* forcing) {
  const char* forced = std::getenv(forcing);
  if (forced != nullptr && std::strcmp(forced, "sdl") == 0) return false;
  return sdlDriverName() == "pulseaudio";
}

void sdlThreadEnds() { SDL_TLSCleanup(); }

void sdlAudioShutdown() {
  std::unique_lock lock(sessionMutex);
  // Ends with SDL's start: its server driver's connect gives up within
  // libpulse's own timeout (about 26 s) when the server never answers.
  startEnded.wait(lock, [] { return state != Start::running; });
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  state = Start::none;
}

}  // namespace sonavell::audio
