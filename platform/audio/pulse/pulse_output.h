// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The output backend on the sound server's own client library: one playback
// stream whose write callback mixes straight into the server's buffer.
//
// SDL's driver keeps a single buffer queued and leaves the request size to
// the server, which then asks for a few milliseconds at a time: its thread
// wakes several times per buffer. Here the server is told to ask only for a
// whole period and how much latency to keep, so the thread wakes once per
// period for the same delay (pulse_output.cpp says how the two are chosen).
#pragma once

#include <string>

#include "platform/audio/core/output_backend.h"

namespace sonavell::audio {

// `sinkDescription`: the sink whose description this is (the name SDL shows
// for it), null for the server's default sink. `sinkRate`: at the sink's own
// rate rather than `rate`. Null when the server cannot be reached, has no
// such sink or refuses the stream.
std::unique_ptr<OutputBackend> openPulseOutput(const char* sinkDescription, DWORD rate,
                                               MixFunction mix, bool sinkRate);

}  // namespace sonavell::audio
