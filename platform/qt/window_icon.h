// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon on every window it opens: the one the package installs
// for its menu entry, so a taskbar, a window switcher and a screen reader's
// window list show the same picture as the menu.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

namespace sonavell::qt {

// Once the application exists, before any window is shown.
void useProgramIcon();

}  // namespace sonavell::qt
