// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Shutdown: a recording still running or paused is dropped without a prompt.
#include "app/handlers.h"
#include "platform/audio.h"
#include "recorder/capture.h"
#include "recorder/take.h"

namespace sonavell::app {

void onDestroying() {
  recorder::closeCapture();  // no capture callback runs after this
  BASS_Free();               // the output device with the monitor and preview streams
}

void atExit() { recorder::take::release(); }

}  // namespace sonavell::app
