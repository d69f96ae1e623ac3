// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one take. Raw sample bytes while recording, a complete WAV
// image (44-byte header + samples) after complete(). The rules of
// TakeBuffer (take_buffer.h) apply: one appending thread at a time, the rest
// on the window thread while no capture writes into the take.
#pragma once

#include <cstdint>

#include "recorder/take_buffer.h"

namespace sonavell::recorder::take {

using recorder::TakeFull;

// Window thread, before the capture's first block goes in. Reads the memory
// limits afresh, so the new take stops short of the ones that hold now. The
// first take reserves its address space here, or, with `reserveNow` false,
// at its first append (a capture: once its device is open and delivers).
void empty(bool reserveNow = true);
// Window thread, after empty() and before the capture opens: the size of one
// frame of the coming recording, so a take that fills up ends on a whole
// frame. 1 until set.
void setFrameBytes(uint32_t bytes);
// The capture thread, or the window thread once the capture closed; false:
// the take is full (WAV limit or memory), nothing more fits.
bool append(const void* bytes, uint32_t length);
uint32_t length();  // any thread: a whole number of appends, bytes in place
// Any thread: why the take refused an append (no, until it did), so that the
// stop it brings can say so. Kept past complete(), until the next empty().
TakeFull fullBecause();
const uint8_t* data();  // the image (header first once complete); window thread
// Window thread, after the capture closed; the same few steps whatever the
// take's size and whatever came before it.
void complete(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels);
// Window thread, after complete(): what an earlier, longer take left past
// this one goes back to the system in bounded steps posted to the window
// thread, so the stop does not wait for it; the next empty() ends them.
void giveBackLater();
void release();  // end of program

}  // namespace sonavell::recorder::take
