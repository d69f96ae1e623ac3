// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/calls/testing.h"

#include "platform/audio.h"
#include "platform/audio/sdl/sdl_session.h"

namespace sonavell::audio::testing {

void restartAudio() {
  BASS_RecordFree();
  BASS_Free();
  sdlAudioShutdown();
}

}  // namespace sonavell::audio::testing
