// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's take with a smaller limit than a WAV header's, so tests can
// fill it to the end without gigabytes. Window thread, while no capture runs.
#pragma once

#include <cstdint>

namespace sonavell::take {

// Replaces the take by an absent one that will hold at most
// `sampleByteLimit` sample bytes (the largest take when 0 or above it).
void setSampleByteLimit(uint32_t sampleByteLimit);

}  // namespace sonavell::take
