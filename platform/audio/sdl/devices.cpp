// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl/devices.h"

#include <SDL.h>

#include <mutex>

#include "platform/audio/sdl/sdl_session.h"

namespace sonavell::audio {

namespace {

// Copies device names out of SDL into strings the caller owns; the mutex spans query and copy, so
// no pointer into SDL's lists is used after its release.
std::mutex listMutex;  // around every read of SDL's lists

}  // namespace

std::vector<std::string> sdlCaptureNames() {
  std::vector<std::string> names;
  if (!sdlAudioUp()) return names;
  std::lock_guard lock(listMutex);
  const int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    // A null name still takes a place, so position i in the result stays SDL's index i.
    names.emplace_back(name != nullptr ? name : "");
  }
  return names;
}

std::string sdlDefaultCaptureName() {
  std::lock_guard lock(listMutex);
  char* name = nullptr;
  SDL_AudioSpec format{};
  if (SDL_GetDefaultAudioInfo(&name, &format, 1) != 0 || name == nullptr) return "";
  std::string result = name;
  // This name is the caller's to free, unlike those in the lists.
  SDL_free(name);
  return result;
}

std::optional<std::string> outputDeviceName(int number) {
  std::lock_guard lock(listMutex);
  const char* name = SDL_GetAudioDeviceName(number, 0);
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

}  // namespace sonavell::audio
