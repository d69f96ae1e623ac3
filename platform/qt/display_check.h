// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the toolkit can open a window here, asked before the QApplication
// is made: Qt aborts the whole process when its platform plugin finds no
// display, which a user sees only as a crash.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace sonavell::qt {

// Empty when there is a display to try, or a platform that needs none (such
// as QT_QPA_PLATFORM=offscreen); otherwise what is missing, in words.
std::string missingDisplay();

// Makes the QApplication. Where the platform plugin still fails (a DISPLAY
// that no server answers), prints "no display: <reason>" as the one line on
// standard error and ends the process with status 1 instead of aborting.
std::unique_ptr<QApplication> makeApplicationOrExit(int& argc, char** argv);

}  // namespace sonavell::qt
