// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacking a payload: unscramble the body, claim the folder it names under
// the temporary directory, inflate the block and write every record there.
// Loads nothing, so it is safe to run on any bytes.
//
// Threading: the launcher's one thread, before the runtime or any other
// thread exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/failure.h"

namespace sonavell::launcher {

struct Unpacked {
  std::string folder;  // where the records went, without a trailing '/'
  // The runtime library's full path: in `folder`, or, where that folder's
  // file system may not run code, in memory (os::fileInMemory) or else in a
  // folder of the same name in one of the user's folders that may
  // (os::runnableDirectories).
  std::string runtimePath;
  bool runtimeInMemory = false;  // the runtime library was put in memory
  // Why the usual folder was not used, when the files went to a fresh one.
  std::string folderRefused;
  // Why the runtime library could not be put in place; it must then not be
  // loaded, since whatever is at its path is not the payload's.
  std::string runtimeNotWritten;
};

// `temporaryDirectory` ends in '/'. A malformed record stops the walk before
// anything of it is written; the records before it stay written. A file that
// is already there with the same content is not written again; a runtime
// library there that differs is replaced, removed first when it cannot be
// replaced otherwise (a full disk). The payload is released once it is
// inflated.
Outcome<Unpacked> unpackPayload(std::vector<uint8_t> payload,
                                const std::string& temporaryDirectory);

}  // namespace sonavell::launcher
