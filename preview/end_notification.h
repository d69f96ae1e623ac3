// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a preview's playback, reported by the audio library on its own
// thread, becomes a call of the application's handler on the window thread.
#pragma once

#include <cstdint>

#include "platform/audio.h"

namespace sonavell::preview {

// Window thread, before any preview: `handler` runs on the window thread
// when the preview playing now reaches its end.
void whenPlaybackEnds(void (*handler)());

// The sync callback: posts stopAtEnd(channel) to the window thread and
// returns; it touches no control and no program value.
void endOfPlayback(HSYNC sync, DWORD channel, DWORD data, void* user);

// Window thread. Runs the handler, but only while `stream` is still the one
// playing: an end that arrives after the user has stopped that preview, or
// started another, is stale and does nothing, so a stream is freed exactly
// once and a new preview plays on.
void stopAtEnd(uint32_t stream);

}  // namespace sonavell::preview
