// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that knows the backends and chooses between them; the core
// is handed these openers and knows a backend only through its contract.
//
// Capture (core/capture_device.h):
// - on a sound server, a record stream of our own on the server's client
//   library (PipeWire is reached the same way through pipewire-pulse): the
//   server hands over what its source produced, and our thread reads it at
//   the spacing the recording wants (pulse/pulse_capture.h);
// - SDL's capture device for every other driver (disk, ALSA), and where the
//   server cannot be reached or refuses the stream; on a server driver its
//   reads are paced (sdl/capture_pacing.h).
// Output (core/output_backend.h):
// - the server's client library when SDL runs its "pulseaudio" driver: the
//   server is asked for whole periods, so the output thread wakes once per
//   period (pulse/pulse_output.h);
// - where SONAVELL_OUTPUT=pipewire asks for it and the server is PipeWire,
//   a stream in PipeWire's own graph: the graph asks for each cycle as it
//   plays it, and nothing waits queued between the mix and the sink
//   (pipewire/pipewire_output.h; open_devices.cpp says why it is not the
//   default yet);
// - SDL's output device for every other driver (disk, dummy, ALSA), and
//   where the server cannot be reached or refuses the stream.
// SONAVELL_CAPTURE=sdl and SONAVELL_OUTPUT=sdl in the environment force
// SDL's devices (to compare the two on one machine). A build without the
// server backend (SONAVELL_PULSE=OFF, which takes SONAVELL_PIPEWIRE with it
// unless that is set on its own) always takes SDL's.
#pragma once

#include "platform/audio/core/backend_hooks.h"
#include "platform/audio/core/capture_device.h"
#include "platform/audio/core/output_backend.h"

namespace sonavell::audio {

// A CaptureOpener: finds the device the request names (request.device)
// where it is now (capture_list.h), and opens that very device.
std::unique_ptr<CaptureDevice> openCaptureDevice(const CaptureRequest& request, PieceFunction piece,
                                                 void* user);

// An OutputOpener.
std::unique_ptr<OutputBackend> openOutputBackend(int device, DWORD rate, MixFunction mix,
                                                 bool deviceRate);

// What else the core asks of these backends (core/backend_hooks.h).
BackendHooks backendHooks();

}  // namespace sonavell::audio
