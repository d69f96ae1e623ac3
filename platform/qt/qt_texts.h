// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Qt draws some texts itself: the save dialog and its replace prompt, the
// message boxes' buttons, the edit boxes' context menus. The program speaks
// Chinese whatever the user's locale, so these do too.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

namespace sonavell::qt {

// Installs Qt's own Chinese translations from the system's Qt translations
// and makes Chinese the default locale. Needs the application object; later
// calls do nothing. False when the translations are not installed (Qt's
// texts then stay English; nothing else changes).
bool speakChineseInQtTexts();

}  // namespace sonavell::qt
