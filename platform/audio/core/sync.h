// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The library's sync thread: end-of-playback callbacks run here, never on the
// output callback's thread, so a callback may call back into the library
// (even free the stream that ended) without stalling the sound.
#pragma once

#include "platform/audio.h"

namespace sonavell::audio {

// Starts the sync thread if it is not running.
void startSyncThread();

// Queues one call of proc(sync, channel, data, user).
void postSync(HSYNC sync, DWORD channel, DWORD data, SYNCPROC* proc, void* user);

// Drops the channel's queued calls and waits for a running one of it to end,
// unless called from inside that very callback. No call for the channel
// starts after this returns.
void cancelSyncs(DWORD channel);

// Drops every queued call and ends the sync thread (waiting for a running
// callback unless called from inside one).
void stopSyncThread();

}  // namespace sonavell::audio
