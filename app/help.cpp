// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 标签5, left button released: the help window, modal over the main window.
// The position and modifier keys do not matter, and neither does whether the
// window could be opened: it changes nothing either way.
#include "app/handlers.h"
#include "app/windows/help_window.h"
#include "platform/runtime_client.h"

namespace sonavell::app {

void onHelpRelease(int, int, int) { rt().openModal(helpWindowLayout(), rt().mainWindow()); }

}  // namespace sonavell::app
