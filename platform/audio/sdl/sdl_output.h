// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The output backend on SDL's output device: every driver but the sound
// server's, and the fallback where the server refuses a stream of our own.
//
// Threading: as every output backend (core/output_backend.h): opened and
// closed from any thread but SDL's audio thread, on which the mix function
// runs.
#pragma once

#include "platform/audio/core/output_backend.h"

namespace sonavell::audio {

// `name`: SDL's name of the output device, null for the default. Null when
// SDL cannot open it.
std::unique_ptr<OutputBackend> openSdlOutput(const char* name, DWORD rate, MixFunction mix);

}  // namespace sonavell::audio
