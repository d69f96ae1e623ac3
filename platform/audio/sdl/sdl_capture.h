// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The capture backend on SDL's capture device: SDL reads the device on a
// thread of its own and hands over pieces of the asked size. On a sound
// server its reads are paced (capture_pacing.h), since SDL's thread would
// otherwise wake for every piece the server sends.
#pragma once

#include "platform/audio/core/capture_device.h"

namespace sonavell::audio {

// Null when SDL cannot open the device.
std::unique_ptr<CaptureDevice> openSdlCapture(const CaptureRequest& request, PieceFunction piece,
                                              void* user);

}  // namespace sonavell::audio
