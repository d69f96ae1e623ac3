// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum's colour table: a ramp from green (entry 1) to red (entry 127);
// entry 0, the background, and entries 128 to 255 are black.
//
// Threading: any thread: pure functions of their arguments.
#pragma once

#include <array>

#include "platform/runtime.h"

namespace sonavell::spectrum {

std::array<PaletteEntry, 256> colourTable();

}  // namespace sonavell::spectrum
