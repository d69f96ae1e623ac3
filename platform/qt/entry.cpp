// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The library's one export: the launcher asks it for the runtime entry.
#include "platform/qt/host.h"
#include "platform/runtime.h"

namespace {

int entry(const void* image) { return sonavell::qt::runImage(image); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void* GetNewSock(int32_t version) {
  if (version != 1000) return nullptr;
  sonavell::RuntimeEntry e = &entry;
  return reinterpret_cast<void*>(e);
}
