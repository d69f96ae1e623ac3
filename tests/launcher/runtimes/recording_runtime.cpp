// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A window runtime for the launcher tests: prints the argument GetNewSock gets
// and what its entry finds in the image. Built twice, as identity A and B.
// With SONAVELL_TEST_HOLD=DIR the entry creates DIR/entered and waits for
// DIR/release first, so a second copy can be started while this one runs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/runtime.h"

namespace {

// Read only after the hold, from the library's file-backed pages: a copy that
// wrote over this file in place would change what is printed.
const char kIdentity[] = RUNTIME_IDENTITY;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void holdIfAsked() {
  const char* dir = std::getenv("SONAVELL_TEST_HOLD");
  if (!dir) return;
  if (FILE* f = std::fopen((std::string(dir) + "/entered").c_str(), "w")) std::fclose(f);
  for (int i = 0; i < 12000 && !exists(std::string(dir) + "/release"); ++i) usleep(10000);
}

int entry(const void* image) {
  holdIfAsked();
  auto* app = static_cast<const sonavell::AppImage*>(image);
  if (!app) {
    std::printf("entry %s image=null\n", kIdentity);
  } else {
    std::printf("entry %s version=%u window=%s\n", kIdentity, app->version,
                app->mainWindow ? app->mainWindow->caption : "(none)");
  }
  return 3;  // the launcher's own status does not depend on it
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* GetNewSock(int32_t version) {
  std::printf("GetNewSock %d\n", static_cast<int>(version));
  return reinterpret_cast<void*>(&entry);
}
