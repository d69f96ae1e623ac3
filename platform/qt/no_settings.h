// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program keeps no state between runs. Qt's file dialog, though, saves
// its history, view and sidebar to the user's settings (QtProject.conf under
// ~/.config) whenever it closes.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

namespace sonavell::qt {

// Points the user scope of Qt's settings where no file can ever be made, so
// nothing is read from or written to the user's home. Before any dialog opens.
void keepNoQtSettings();

}  // namespace sonavell::qt
