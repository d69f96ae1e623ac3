// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/start.h"

#include <string>

#include "launcher/os.h"
#include "launcher/payload_format.h"
#include "launcher/read_payload.h"
#include "launcher/unpack.h"

namespace sonavell::launcher {
namespace {

Outcome<RuntimeEntry> loadRuntime(const Unpacked& unpacked) {
  // Whatever is at the path is not the payload's runtime: never run it.
  if (!unpacked.runtimeNotWritten.empty())
    return {Failure::RuntimeNotLoaded, unpacked.runtimeNotWritten};
  std::string cause;
  // Stays loaded for the life of the process.
  void* library = os::loadLibrary(unpacked.runtimePath, &cause);
  if (!library) return {Failure::RuntimeNotLoaded, cause};
  void* symbol = os::findSymbol(library, kEntryExport, &cause);
  if (!symbol) return {Failure::RuntimeNoExport, cause};
  auto getNewSock = reinterpret_cast<void* (*)(int32_t)>(symbol);
  void* entry = getNewSock(kInterfaceVersion);
  if (!entry)
    return {Failure::RuntimeNullEntry, unpacked.runtimePath + ": no entry for interface 1000"};
  return reinterpret_cast<RuntimeEntry>(entry);
}

// A fresh folder is made anew at every start, so none may outlive its run,
// however the run ends: the loaded library needs its file no longer, and the
// folder goes with it unless the runtime's further files are still in it.
// True once the folder is gone: its name is then free for anyone to take,
// and nothing of that name may be removed at the end.
bool releaseLoaded(const Unpacked& unpacked) {
  if (!unpacked.runtimeInMemory) os::removeFile(unpacked.runtimePath);
  return os::removeFolderIfEmpty(unpacked.folder);
}

}  // namespace

Outcome<PreparedRuntime> prepareRuntime() {
  auto payload = readOwnPayload();
  if (!payload) return {payload.failure(), payload.cause()};
  auto unpacked = unpackPayload(std::move(*payload), os::temporaryDirectory());
  if (!unpacked) return {unpacked.failure(), unpacked.cause()};
  PreparedRuntime prepared;
  if (!unpacked->folderRefused.empty()) {
    prepared.freshFolder = unpacked->folder;
    os::printErrorLine("Warning: " + unpacked->folderRefused + "; unpacked into " +
                       prepared.freshFolder);
  }
  auto entry = loadRuntime(*unpacked);
  if (!entry) {
    if (!prepared.freshFolder.empty()) os::removeFolder(prepared.freshFolder);
    return {entry.failure(), entry.cause()};
  }
  if (!prepared.freshFolder.empty() && releaseLoaded(*unpacked)) prepared.freshFolder.clear();
  prepared.entry = *entry;
  return prepared;
}

int run(const void* image) {
  auto runtime = prepareRuntime();
  if (!runtime) {
    // Standard error for a terminal, a message box for a start from the desktop.
    os::printErrorLine(errorLine(runtime.failure(), runtime.cause()));
    std::string text(message(runtime.failure()));
    if (!runtime.cause().empty()) text += "\n" + runtime.cause();
    os::showMessageBox("Error", text);
    return 1;  // a script or desktop launcher must see the failure
  }
  runtime->entry(image);
  // Further files of the runtime, kept in a fresh folder while it ran.
  if (!runtime->freshFolder.empty()) os::removeFolder(runtime->freshFolder);
  return 0;
}

}  // namespace sonavell::launcher
