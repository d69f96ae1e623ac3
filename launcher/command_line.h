// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The two options a terminal user or a packager asks any program for. They
// are answered before anything is unpacked or any display is looked for, so
// they work on a machine without either.
//
// Threading: the launcher's one thread, before the runtime or any other
// thread exists.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace sonavell::launcher {

enum class Answer { Help, Version };

// What the arguments after the program's name ask for: --help wins over
// --version wherever each stands; nothing for any other argument, which the
// program ignores.
std::optional<Answer> askedFor(std::span<char* const> arguments);

std::string answerText(Answer answer);

// Prints the answer to standard output: 0, or 1 with "Error: ..." on
// standard error when it cannot be written (a closed pipe, a full disk).
int printAnswer(Answer answer);

}  // namespace sonavell::launcher
