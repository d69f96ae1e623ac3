// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/output_backend.h"

#include <SDL.h>

#include "platform/audio/pulse_output.h"
#include "platform/audio/pulse_stall.h"
#include "platform/audio/sdl_output.h"
#include "platform/audio/sdl_session.h"

namespace sonavell::audio {

std::unique_ptr<OutputBackend> openOutputBackend(int device, DWORD rate, MixFunction mix,
                                                 bool deviceRate) {
  // SDL's number names the device: on the sound server, the sink whose
  // description SDL shows.
  if (!sdlAudioReady()) return nullptr;
  std::string name;
  if (device >= 0) {
    const char* sdlName = SDL_GetAudioDeviceName(device, 0);
    if (sdlName == nullptr) return nullptr;
    name = sdlName;
  }
  const char* chosen = device >= 0 ? name.c_str() : nullptr;
  if (onSoundServer("SONAVELL_OUTPUT")) {
    if (auto pulse = openPulseOutput(chosen, rate, mix, deviceRate)) return pulse;
    if (serverUnanswered()) return nullptr;
  }
  // A server that refuses our own stream (or shows SDL a name it does not
  // describe a sink by) may still take SDL's.
  return openSdlOutput(chosen, rate, mix);
}

}  // namespace sonavell::audio
