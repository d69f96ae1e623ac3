// The audio side of a recording: opening the capture, every captured block,
// pause, resume and close. Window thread, except the capture callback.
#pragma once

#include "platform/audio.h"

namespace sonavell::recorder {

// Frees what is left of a preview, opens the selected device and starts
// capturing into the take (emptied before) in the selected rate and format;
// false when the device could not be opened (gone, busy) and nothing records.
bool openCapture();
// One captured block, on the library's recording thread: the handle and the
// size are left for the window, the bytes go into the take and to the live
// monitor. When the take is full, the recording is stopped on the window
// thread as a press on the record button would stop it.
BOOL captureCallback(HRECORD handle, const void* buffer, DWORD length, void* user);
void pauseCapture();
void resumeCapture();
// Frees the recording device; no block arrives after it returns.
void closeCapture();

}  // namespace sonavell::recorder
