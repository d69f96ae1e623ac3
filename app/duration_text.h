// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A count of whole seconds as HH:MM:SS, for the elapsed and remaining times.
//
// Threading: any thread: pure functions of their arguments.
#pragma once

#include <cstdint>
#include <string>

namespace sonavell::app {

// Negative counts read "00:00:00"; a day or more wraps around.
std::string durationText(int32_t seconds);

}  // namespace sonavell::app
