// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The audio side of a recording: opening the capture, every captured block,
// pause, resume and close. Window thread, except the capture callback.
#pragma once

#include <cstdint>

#include "platform/audio.h"

namespace sonavell::recorder {

// Window thread, before any recording: `handler` runs on the window thread
// once per recording whose take has filled up, while that recording is still
// the open one. The application stops the recording there.
void whenTakeFull(void (*handler)());
// Window thread, before any recording: `handler` runs on the window thread
// when the device of the open recording turned out not to open (on a sound
// server the start returns before the device does, and the last take has
// gone by then, as with any start). The application ends the recording
// there with closeCapture().
void whenNotOpened(void (*handler)());

// Frees what is left of a preview, opens capture device `device` (-1: the
// default one) at `rate` in the sample format `flags` selects, and only once
// it captures empties the take and records into it. False
// when the device could not be opened (gone, busy): nothing records, and the
// take is as it was; a device that is found not to open later is told
// through whenNotOpened.
bool openCapture(int device, uint32_t rate, uint32_t flags);
// One captured block, on the library's recording thread: the handle and the
// size are left for the window, the bytes go into the take and to the live
// monitor. When the take is full, the take-full handler is posted to the
// window thread.
BOOL captureCallback(HRECORD handle, const void* buffer, DWORD length, void* user);
void pauseCapture();
void resumeCapture();
// Frees the recording device; no block arrives after it returns.
void closeCapture();

}  // namespace sonavell::recorder
