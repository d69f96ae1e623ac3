// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's whole run: from the executable's own file to the runtime
// entry, and the call of that entry with the application image.
//
// Threading: the launcher's one thread, before the runtime or any other
// thread exists.
#pragma once

#include <string>

#include "launcher/failure.h"
#include "platform/runtime.h"

namespace sonavell::launcher {

struct PreparedRuntime {
  RuntimeEntry entry = nullptr;
  // The fresh folder unpacked into in place of an unsafe usual one, while it
  // still holds further files of the runtime, for removal once the program
  // is done with them; empty when the usual one served or it is gone already.
  std::string freshFolder;
};

// Unpacks the payload, loads the runtime library and asks it for its entry.
// Holds no buffer once it returns.
Outcome<PreparedRuntime> prepareRuntime();

// Starts the runtime with `image`. 0 once the runtime entry has returned; 1
// after a failure, which has printed "Error: <message>" as one line on
// standard error and shown it in a message box where there is a display.
int run(const void* image);

}  // namespace sonavell::launcher
