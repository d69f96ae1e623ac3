// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime_client.h"

#include <cassert>

namespace sonavell {
namespace {
Runtime* bound = nullptr;
}

void bindRuntime(Runtime& runtime) { bound = &runtime; }

Runtime& rt() {
  assert(bound && "the runtime is bound before any handler runs");
  return *bound;
}

}  // namespace sonavell
