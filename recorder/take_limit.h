// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's take with a smaller limit than a WAV header's, so tests can
// fill it to the end without gigabytes, and with memory limits read from
// made-up files, so tests can run it out of memory. Window thread, while no
// capture runs.
#pragma once

#include <cstdint>

#include "recorder/memory_room.h"

namespace sonavell::recorder::take {

// Replaces the take by an absent one that will hold at most
// `sampleByteLimit` sample bytes (the largest take when 0 or above it).
void setSampleByteLimit(uint32_t sampleByteLimit);
// Where every take from now on reads its memory limits (the system's own
// files until this is called), and back to the system's own.
void setMemorySources(const recorder::MemorySources& sources);
void useSystemMemorySources();

}  // namespace sonavell::recorder::take
