// Unpacking a payload: unscramble the body, claim the folder it names under
// the temporary directory, inflate the block and write every record there.
// Loads nothing, so it is safe to run on any bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/failure.h"

namespace sonavell::launcher {

// `temporaryDirectory` ends in '/'. Gives the full path of the runtime
// library written, or the failure. A malformed record stops the walk before
// anything of it is written; the records before it stay written. The payload
// is released once it is inflated.
Outcome<std::string> unpackPayload(std::vector<uint8_t> payload,
                                   const std::string& temporaryDirectory);

}  // namespace sonavell::launcher
