// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A modal message box with one OK button.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QString>
#include <QWidget>

namespace sonavell::qt {

// style: 0x40 information icon, 0x10 error icon; any other: no icon.
void showMessage(const QString& text, int style, const QString& title, QWidget* owner);

}  // namespace sonavell::qt
