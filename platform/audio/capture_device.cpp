// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/capture_device.h"

#include "platform/audio/pulse_capture.h"
#include "platform/audio/pulse_stall.h"
#include "platform/audio/sdl_capture.h"
#include "platform/audio/sdl_session.h"

namespace sonavell::audio {

std::unique_ptr<CaptureDevice> openCaptureDevice(const CaptureRequest& request, PieceFunction piece,
                                                 void* user) {
  if (!sdlAudioReady()) return nullptr;
  if (request.ownStream && onSoundServer("SONAVELL_CAPTURE")) {
    if (auto pulse = openPulseCapture(request, piece, user)) return pulse;
    if (serverUnanswered()) return nullptr;
  }
  // A server that refuses our own stream (or shows SDL a name it does not
  // describe a source by) may still take SDL's.
  return openSdlCapture(request, piece, user);
}

}  // namespace sonavell::audio
