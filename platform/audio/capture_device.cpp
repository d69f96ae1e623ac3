// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/capture_device.h"

#include "platform/audio/pulse_capture.h"
#include "platform/audio/sdl_capture.h"
#include "platform/audio/sdl_session.h"

namespace sonavell::audio {

std::unique_ptr<CaptureDevice> openCaptureDevice(const CaptureRequest& request, PieceFunction piece,
                                                 void* user) {
  if (request.ownStream && onSoundServer("SONAVELL_CAPTURE"))
    if (auto pulse = openPulseCapture(request, piece, user)) return pulse;
  // A server that refuses our own stream may still take SDL's.
  if (request.chosen && !request.sdlName) return nullptr;
  return openSdlCapture(request, piece, user);
}

}  // namespace sonavell::audio
