// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The capture backend on the sound server's own client library: one record
// stream, read on a thread of our own.
//
// SDL's driver reads the server's socket whenever anything comes, so its
// thread wakes for every piece the server sends (a few milliseconds each
// when another client holds the sink busy), and it hands over only whole
// pieces of its buffer size, so a live monitor hears each sample up to a
// piece late. Here what the server sent goes to the recording as it is, and
// the reads are spaced instead: the loop's thread waits before it sleeps on
// the socket, so what came meanwhile is read in one wake-up
// (pulse_capture.cpp says how long).
#pragma once

#include "platform/audio/core/capture_device.h"

namespace sonavell::audio {

// Null when the server cannot be reached, has no such source or refuses
// the stream.
std::unique_ptr<CaptureDevice> openPulseCapture(const CaptureRequest& request, PieceFunction piece,
                                                void* user);

}  // namespace sonavell::audio
