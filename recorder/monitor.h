// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor: a push stream on the output device that plays every
// captured block while the monitor check box is ticked.
//
// Threading: the window thread only; the capture callback reaches the
// monitor stream through values/values.h alone.
#pragma once

#include <cstdint>

namespace sonavell::recorder {

// A monitor stream in `rate` and `flags`, in place of none.
void openMonitor(uint32_t rate, uint32_t flags);
// Frees the monitor stream; the capture then pushes its blocks to nothing.
void closeMonitor();

// A recording about to start in `rate` and `flags`: a monitor stream made in
// another layout is made again in this one, so it does not play the blocks
// at the wrong speed or as the wrong sample type.
void matchMonitorLayout(uint32_t rate, uint32_t flags);

}  // namespace sonavell::recorder
