// The launcher's whole run: from the executable's own file to the runtime
// entry, and the call of that entry with the application image.
#pragma once

#include "launcher/failure.h"
#include "platform/runtime.h"

namespace sonavell::launcher {

// Unpacks the payload, loads the runtime library and asks it for its entry.
// Holds no buffer once it returns.
Outcome<RuntimeEntry> prepareRuntime();

// Starts the runtime with `image`. 0 once the runtime entry has returned; 1
// after a failure, which has printed "Error: <message>" as one line on
// standard error.
int run(const void* image);

}  // namespace sonavell::launcher
