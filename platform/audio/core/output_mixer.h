// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The output device and the mixer that plays every playing stream through it.
// The device (output_backend.h) takes little at a time so a live monitor
// lags little, and is open only while a stream exists on the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio.h"
#include "platform/audio/core/backend_hooks.h"
#include "platform/audio/core/output_backend.h"

namespace sonavell::audio {

class Stream;

// Opens output device `device` (-1: the default, else SDL's output device of
// that number) at `rate` Hz, stereo, through `open` now and whenever a
// stream needs the device again. False when already open or it fails.
// Where opening may wait for a sound server (hooks.opensOnServer), the
// device is opened on the output's own thread instead, and this returns
// after a glance at that open (50 ms at most): as above where it ended
// within the glance; else true, and a device that turns out not to be had
// is told at the first stream, which fails.
// `hooks`: what else the mixer asks of the backends.
bool openOutput(int device, DWORD rate, OutputOpener open, BackendHooks hooks = {});
// Frees every stream, then closes the device. False when it was not open.
bool closeOutput();
// The output's rate, 0 when no output is open.
DWORD outputRate();
// The same, for a stream about to be made for it: from here on the rate
// stays, even where the device's first open is still to come.
DWORD settleOutputRate();
// How many frames the output takes from the mix at a time.
size_t outputPeriodFrames();
// The backend the output last opened ("pulse" or "sdl"), empty before any,
// and how often the sound server ran dry since openOutput (as far as the
// backend can tell).
const char* outputBackendName();
uint64_t outputUnderflows();
// The latency the open output keeps for a live monitor now (output_backend.h),
// 0 with no output open or where the backend has no such setting.
size_t outputMonitorLatencyMs();

// Whether a live monitor (a push stream fed from a capture callback) was in
// the last mix: the backend then keeps its buffer short, as the monitor
// hears all of it. Any thread.
bool liveMonitorInMix();

// Streams made on the output, so closing it frees them; false when the
// output is closed or closing, and the stream must be freed at once.
bool adoptStream(DWORD handle);
void forgetStream(DWORD handle);

// Puts a stream into the mix (no effect when it is freed) or takes it out;
// once stopPlaying returns the output thread no longer touches it.
bool startPlaying(const std::shared_ptr<Stream>& stream);
void stopPlaying(const Stream* stream);

}  // namespace sonavell::audio
