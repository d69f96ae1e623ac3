// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the runtime refuses to build: a layout or a binding table that names
// controls inconsistently. Each returns the empty text when all is well, else
// the first fault found, in words.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <span>
#include <string>

#include "platform/layout.h"

namespace sonavell::qt {

std::string checkLayout(const layout::Window& window);
std::string checkBindings(const layout::Window& window, std::span<const layout::Binding> bindings);
// Both: the layout first, then the bindings against it.
std::string checkWindow(const layout::Window& window, std::span<const layout::Binding> bindings);

}  // namespace sonavell::qt
