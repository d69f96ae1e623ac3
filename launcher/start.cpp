#include "launcher/start.h"

#include <string>

#include "launcher/os.h"
#include "launcher/payload_format.h"
#include "launcher/read_payload.h"
#include "launcher/unpack.h"

namespace sonavell::launcher {
namespace {

Outcome<RuntimeEntry> loadRuntime(const std::string& path) {
  void* library = os::loadLibrary(path);  // stays loaded for the life of the process
  if (!library) return Failure::RuntimeNotLoaded;
  void* symbol = os::findSymbol(library, kEntryExport);
  if (!symbol) return Failure::RuntimeNoExport;
  auto getNewSock = reinterpret_cast<void* (*)(int32_t)>(symbol);
  void* entry = getNewSock(kInterfaceVersion);
  if (!entry) return Failure::RuntimeNullEntry;
  return reinterpret_cast<RuntimeEntry>(entry);
}

}  // namespace

Outcome<RuntimeEntry> prepareRuntime() {
  auto payload = readOwnPayload();
  if (!payload) return payload.failure();
  auto runtimePath = unpackPayload(std::move(*payload), os::temporaryDirectory());
  if (!runtimePath) return runtimePath.failure();
  return loadRuntime(*runtimePath);
}

int run(const void* image) {
  auto entry = prepareRuntime();
  if (!entry) {
    os::printErrorLine("Error: " + std::string(message(entry.failure())));
    return 1;  // a script or desktop launcher must see the failure
  }
  (*entry)(image);
  return 0;
}

}  // namespace sonavell::launcher
