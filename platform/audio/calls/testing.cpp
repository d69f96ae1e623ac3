// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/calls/testing.h"

#include <atomic>

#include "platform/audio.h"
#include "platform/audio/sdl/sdl_session.h"
#ifdef SONAVELL_HAS_PULSE
#include "platform/audio/pulse/pulse_connection.h"
#endif

namespace sonavell::audio::testing {

namespace {
// Read in BASS_StreamPutData on a capture callback's thread while a test's thread may set it,
// hence atomic; it publishes no other data, so relaxed order is enough.
std::atomic<bool> liveTapOn{true};
}  // namespace

void useLiveTap(bool on) { liveTapOn.store(on, std::memory_order_relaxed); }
bool liveTapUsed() { return liveTapOn.load(std::memory_order_relaxed); }

void setServerAnswerBound(std::chrono::milliseconds bound) {
  setSdlStartBound(bound);
#ifdef SONAVELL_HAS_PULSE
  PulseConnection::setAnswerBound(bound);
#else
  (void)bound;
#endif
}

bool awaitAudioStart() { return sdlAudioReady(); }
bool audioUp() { return sdlAudioUp(); }

void restartAudio() {
  // BASS_RecordFree leaves the device closing on the recording's thread and BASS_Free waits for
  // that, so SDL must stop last. With nothing open both return FALSE, which is ignored here.
  BASS_RecordFree();
  BASS_Free();
  sdlAudioShutdown();
}

}  // namespace sonavell::audio::testing
