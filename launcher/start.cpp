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
  std::string cause;
  // Stays loaded for the life of the process.
  void* library = os::loadLibrary(unpacked.runtimePath, &cause);
  if (!library) {
    // A file that could not be written explains a failed load better than the loader does.
    return {Failure::RuntimeNotLoaded,
            unpacked.runtimeNotWritten.empty() ? cause : unpacked.runtimeNotWritten};
  }
  void* symbol = os::findSymbol(library, kEntryExport, &cause);
  if (!symbol) return {Failure::RuntimeNoExport, cause};
  auto getNewSock = reinterpret_cast<void* (*)(int32_t)>(symbol);
  void* entry = getNewSock(kInterfaceVersion);
  if (!entry)
    return {Failure::RuntimeNullEntry, unpacked.runtimePath + ": no entry for interface 1000"};
  return reinterpret_cast<RuntimeEntry>(entry);
}

}  // namespace

Outcome<PreparedRuntime> prepareRuntime() {
  auto payload = readOwnPayload();
  if (!payload) return {payload.failure(), payload.cause()};
  auto unpacked = unpackPayload(std::move(*payload), os::temporaryDirectory());
  if (!unpacked) return {unpacked.failure(), unpacked.cause()};
  PreparedRuntime prepared;
  if (!unpacked->folderRefused.empty()) {
    prepared.freshFolder = unpacked->runtimePath.substr(0, unpacked->runtimePath.rfind('/'));
    os::printErrorLine("Warning: " + unpacked->folderRefused + "; unpacked into " +
                       prepared.freshFolder);
  }
  auto entry = loadRuntime(*unpacked);
  if (!entry) {
    if (!prepared.freshFolder.empty()) os::removeFolder(prepared.freshFolder);
    return {entry.failure(), entry.cause()};
  }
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
  // A fresh folder is made anew at every start: left behind, they would pile up.
  if (!runtime->freshFolder.empty()) os::removeFolder(runtime->freshFolder);
  return 0;
}

}  // namespace sonavell::launcher
