// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime the application was started with. Set once by the image's
// attach routine before any window exists; read on the window thread.
#pragma once

#include "platform/runtime.h"

namespace sonavell {

void bindRuntime(Runtime& runtime);
Runtime& rt();

}  // namespace sonavell
