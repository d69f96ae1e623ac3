// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The recording's settings, read from the main window's lists whenever they
// are needed and kept nowhere else. Window thread only.
#pragma once

#include <cstdint>

namespace sonavell::app {

int deviceNumber();      // the device list's selected index; -1: the default device
uint32_t sampleRate();   // the selected sample-rate entry's value, in Hz
uint32_t sampleFlags();  // the selected sample-format entry's value: 1, 0 or 0x100
// 8 shifted left by the selected sample-format entry's index: 8, 16, 32.
uint16_t bitsPerSample();

}  // namespace sonavell::app
