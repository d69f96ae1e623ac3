// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/calls/open_devices.h"

#include <cstdlib>
#include <cstring>

#include "platform/audio/calls/capture_list.h"
#include "platform/audio/sdl/devices.h"
#include "platform/audio/sdl/sdl_capture.h"
#include "platform/audio/sdl/sdl_output.h"
#include "platform/audio/sdl/sdl_session.h"
#ifdef SONAVELL_HAS_PULSE
#include "platform/audio/pulse/pulse_capture.h"
#include "platform/audio/pulse/pulse_output.h"
#include "platform/audio/pulse/pulse_stall.h"
#endif
#ifdef SONAVELL_HAS_PIPEWIRE
#include "platform/audio/pipewire/pipewire_output.h"
#endif

namespace sonavell::audio {

namespace {

#ifndef SONAVELL_HAS_PULSE
// Built without our own streams on the server, no wait of ours has a bound
// to pass. Where the server stalled (pulse_stall.h), SDL's device, whose
// waits have no bound of their own, is not tried in place of our stream.
bool serverStalled() { return false; }
#endif

// Whether the environment forces this backend (to compare the backends on
// one machine).
[[maybe_unused]] bool forcedTo(const char* forcing, const char* backend) {
  const char* forced = std::getenv(forcing);
  return forced != nullptr && std::strcmp(forced, backend) == 0;
}

bool mayOpenLater() { return serverStalled() || sdlAudioStarting(); }

// Asked on the caller's thread (a window's): SDL's start is not waited for.
bool opensOnServer() {
  if (!sdlAudioReadySoon() && sdlAudioStarting()) return true;
  const std::string driver = sdlDriverName();
  return driver == "pulseaudio" || driver == "pipewire";
}

}  // namespace

BackendHooks backendHooks() { return {mayOpenLater, sdlThreadEnds, opensOnServer}; }

std::unique_ptr<CaptureDevice> openCaptureDevice(const CaptureRequest& asked, PieceFunction piece,
                                                 void* user) {
  if (!sdlAudioReady()) return nullptr;
  CaptureRequest request = asked;
  // Looked for afresh at each open: SDL's name for the device changes when
  // it comes back, and another may have taken its place in the list.
  if (request.device) {
    const auto present = presentCaptureDevice(*request.device);
    if (!present) return nullptr;
    request.chosen = true;
    request.serverName = present->serverName;
    request.sdlName = present->sdlName;
  } else if (const auto fallback = presentDefaultDevice()) {
    // The default device is the server's default source, opened by its
    // name: a stream given no source goes where the server's own rules put
    // it (a stream's remembered source, the default output's monitor),
    // which need not be the default the user set. It stays the default
    // device: not `chosen`, so a backend without its name takes its own.
    request.serverName = fallback->serverName;
    request.sdlName = fallback->sdlName;
  }
#ifdef SONAVELL_HAS_PULSE
  if (request.ownStream && onSoundServer("SONAVELL_CAPTURE")) {
    if (auto pulse = openPulseCapture(request, piece, user)) return pulse;
    if (serverStalled()) return nullptr;
  }
#endif
  // A server that refuses our own stream may still take SDL's.
  if (request.chosen && !request.sdlName) return nullptr;
  return openSdlCapture(request, piece, user);
}

std::unique_ptr<OutputBackend> openOutputBackend(int device, DWORD rate, MixFunction mix,
                                                 bool deviceRate) {
  // SDL's number names the device: on the sound server, the sink whose
  // description SDL shows.
  if (!sdlAudioReady()) return nullptr;
  std::string name;
  if (device >= 0) {
    const auto sdlName = outputDeviceName(device);
    if (!sdlName) return nullptr;
    name = *sdlName;
  }
  const char* chosen = device >= 0 ? name.c_str() : nullptr;
#ifdef SONAVELL_HAS_PIPEWIRE
  // PipeWire's own graph, where it is asked for and the server is PipeWire
  // (a PulseAudio server's sinks are in no graph, and the server's client
  // library below plays there). Not the default: it halves a live monitor's
  // delay, but with the capture still coming through pipewire-pulse, whose
  // pieces a loaded machine holds back, its shorter queue broke the tone
  // more often (3 and 6 of the 18 rates and formats in two runs, beside 1 and
  // 1 on the server's client library, in the same rounds).
  if (onSoundServer("SONAVELL_OUTPUT") && forcedTo("SONAVELL_OUTPUT", "pipewire")) {
    if (auto pipewire = openPipeWireOutput(chosen, rate, mix, deviceRate)) return pipewire;
  }
#endif
#ifdef SONAVELL_HAS_PULSE
  if (onSoundServer("SONAVELL_OUTPUT")) {
    if (auto pulse = openPulseOutput(chosen, rate, mix, deviceRate)) return pulse;
    if (serverStalled()) return nullptr;
  }
#else
  (void)deviceRate;
#endif
  // A server that refuses our own stream (or shows SDL a name it does not
  // describe a sink by) may still take SDL's.
  return openSdlOutput(chosen, rate, mix);
}

}  // namespace sonavell::audio
