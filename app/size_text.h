// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A byte count in the shell's short size form, as the readouts show it:
// "1023 字节", "1.30 KB", "22.9 KB", "999 KB", "0.97 MB", "2.28 MB".
//
// Threading: any thread: pure functions of their arguments.
#pragma once

#include <cstdint>
#include <string>

namespace sonavell::app {

// Below 1024: the number, a space and "字节". Otherwise the smallest of KB,
// MB, GB, TB, PB, EB (units of 1024) in which the value is below 1000 (EB
// for anything larger), with two decimals below 10, one below 100, none
// below 1000, further digits cut off, never rounded, and a space before the
// unit.
std::string sizeText(uint64_t bytes);

}  // namespace sonavell::app
