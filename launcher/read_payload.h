// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the payload: the executable's own file, its trailer, and the L bytes
// before the trailer.
//
// Threading: the launcher's one thread, before the runtime or any other
// thread exists.
#pragma once

#include <cstdint>
#include <vector>

#include "launcher/failure.h"

namespace sonavell::launcher {

// The payload of the running executable, checked as far as its trailer and
// first field can be.
Outcome<std::vector<uint8_t>> readOwnPayload();

}  // namespace sonavell::launcher
