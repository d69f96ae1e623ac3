// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where a channel is, in seconds: its byte position through the library's
// conversion, narrowed to single precision.
//
// Threading: the window thread, as the handlers that use it.
#pragma once

#include <cstdint>

namespace sonavell::app {

float channelSeconds(uint32_t channel);
// Cut toward zero to whole seconds (59.99 gives 59). A failed position
// (negative) stays negative, a NaN reads -1, and what no 32-bit count can
// hold saturates.
int32_t wholeSeconds(double seconds);

}  // namespace sonavell::app
