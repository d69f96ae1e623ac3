// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/playback.h"

#include "platform/audio.h"
#include "preview/end_notification.h"
#include "values/values.h"

namespace sonavell::preview {

void startPlayback(const uint8_t* image, uint32_t length) {
  const HSTREAM stream = BASS_StreamCreateFile(TRUE, image, 0, length, 0);
  // Stored before playing starts, since stopAtEnd() drops an end whose channel is not the one held
  // here.
  values::previewStream = stream;
  BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &endOfPlayback, nullptr);
  BASS_ChannelPlay(stream, TRUE);
}

// The exchange takes the handle and leaves 0, so a second call no longer holds the old stream.
void stopPlayback() { BASS_StreamFree(values::previewStream.exchange(0)); }

}  // namespace sonavell::preview
