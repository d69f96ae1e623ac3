// The end of a preview's playback, reported by the audio library on its own
// thread, becomes a press on "停止试听" on the window thread.
#pragma once

#include <cstdint>

#include "platform/audio.h"

namespace sonavell::preview {

// The sync callback: posts stopAtEnd(channel) to the window thread and
// returns; it touches no control and no program value.
void endOfPlayback(HSYNC sync, DWORD channel, DWORD data, void* user);

// Window thread. Stops the preview as the button would, but only while
// `stream` is still the one playing: an end that arrives after the user has
// stopped that preview, or started another, is stale and does nothing, so a
// stream is freed exactly once and a new preview plays on.
void stopAtEnd(uint32_t stream);

}  // namespace sonavell::preview
