// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: two numbered steps with a picture each, telling how to
// record what the computer itself plays. It only shows; nothing in it has a
// handler, so opening and closing it changes nothing else.
//
// Threading: constant data, read from any thread; the runtime builds the
// window from it on the window thread.
#pragma once

#include "platform/layout.h"

namespace sonavell::app {

const layout::Window& helpWindowLayout();

}  // namespace sonavell::app
