// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide values: each 32 bits, zero at program start. The ones the
// capture callback or a sync callback touches from an audio thread are atomic;
// the rest belong to the window thread alone.
#pragma once

#include <atomic>
#include <cstdint>

namespace sonavell::values {

// Written by the capture callback (and by open capture from the recording's
// start result); read by pause, resume and the recording tick.
inline std::atomic<uint32_t> captureHandle{0};
// Byte count of the latest captured block; written by the capture callback,
// read by the recording tick.
inline std::atomic<uint32_t> lastBlockSize{0};
// The live monitor's push stream; written by the monitor switch, read by the
// capture callback.
inline std::atomic<uint32_t> monitorStream{0};
// The preview's stream; written by the preview toggle and open capture.
inline std::atomic<uint32_t> previewStream{0};

// Window thread only.
inline int32_t spectrumActive = 0;  // 1 while the canvas belongs to live drawing
inline int32_t statusTicks = 0;     // recording ticks, cycling 1 to 25
inline int32_t silentTicks = 0;     // consecutive recording ticks without signal

// Every value back to zero, as at program start; for tests, which open the
// program's window again and again in one process. A value added above is
// added here too.
void reset();

}  // namespace sonavell::values
