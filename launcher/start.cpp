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
  if (!entry) return {Failure::RuntimeNullEntry, unpacked.runtimePath + ": no entry for interface 1000"};
  return reinterpret_cast<RuntimeEntry>(entry);
}

}  // namespace

Outcome<RuntimeEntry> prepareRuntime() {
  auto payload = readOwnPayload();
  if (!payload) return {payload.failure(), payload.cause()};
  auto unpacked = unpackPayload(std::move(*payload), os::temporaryDirectory());
  if (!unpacked) return {unpacked.failure(), unpacked.cause()};
  if (!unpacked->folderRefused.empty())
    os::printErrorLine("Warning: " + unpacked->folderRefused + "; unpacked into " +
                       unpacked->runtimePath.substr(0, unpacked->runtimePath.rfind('/')));
  return loadRuntime(*unpacked);
}

int run(const void* image) {
  auto entry = prepareRuntime();
  if (!entry) {
    // Standard error for a terminal, a message box for a start from the desktop.
    os::printErrorLine(errorLine(entry.failure(), entry.cause()));
    std::string text(message(entry.failure()));
    if (!entry.cause().empty()) text += "\n" + entry.cause();
    os::showMessageBox("Error", text);
    return 1;  // a script or desktop launcher must see the failure
  }
  (*entry)(image);
  return 0;
}

}  // namespace sonavell::launcher
