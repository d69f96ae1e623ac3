// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl/sdl_session.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace sonavell::audio {

namespace {
std::mutex sessionMutex;
}

bool sdlAudioReady() {
  std::lock_guard lock(sessionMutex);
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
  // Monitor sources ("what the computer plays") are capture devices only
  // when this is set before the subsystem starts.
  SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Sonavell");
  // SDL's audio brings up its event queue, which would turn SIGINT and SIGTERM
  // into quit events that nothing here reads: the program could not be ended.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

std::string sdlDriverName() {
  std::lock_guard lock(sessionMutex);
  const char* name = SDL_WasInit(SDL_INIT_AUDIO) != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
  return name != nullptr ? name : "";
}

bool onSoundServer(const char* forcing) {
  const char* forced = std::getenv(forcing);
  if (forced != nullptr && std::strcmp(forced, "sdl") == 0) return false;
  return sdlDriverName() == "pulseaudio";
}

void sdlAudioShutdown() {
  std::lock_guard lock(sessionMutex);
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace sonavell::audio
