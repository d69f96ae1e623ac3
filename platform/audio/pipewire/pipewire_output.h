// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The output backend on PipeWire's own client library: one playback stream
// in PipeWire's graph, mixed into on the graph's own data thread, cycle by
// cycle.
//
// Through pipewire-pulse a playback stream is filled on the server's
// requests, and the server keeps its whole target length queued: at the
// shortest it allows (three of its 5.3 ms requests) a live monitor's click
// came back 30 to 40 ms after it was played. Here the graph asks for each
// cycle's frames as it plays them and nothing waits queued between our mix
// and the sink, so what a live monitor hears is its own queue and one cycle.
//
// Threading: as every output backend (core/output_backend.h): opened and
// closed from any thread but the stream's own; the mix function runs on
// PipeWire's data thread for this stream.
#pragma once

#include "platform/audio/core/output_backend.h"

namespace sonavell::audio {

// `sinkDescription`: the sink whose description this is (the name SDL shows
// for it through pipewire-pulse), null for the graph's default sink.
// `sinkRate`: at the sink's own rate (else the graph's) rather than `rate`.
// Null when no PipeWire answers, or its graph has no such sink (a
// PulseAudio server: its sinks are not in any PipeWire graph), or the
// stream is refused; the caller then takes another backend.
std::unique_ptr<OutputBackend> openPipeWireOutput(const char* sinkDescription, DWORD rate,
                                                  MixFunction mix, bool sinkRate);

}  // namespace sonavell::audio
