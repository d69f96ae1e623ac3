// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The second help picture: the real main window, built by the window runtime
// from its layout, with the device list dropped open and the monitor of the
// output device highlighted and pointed at.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace sonavell::tools {

// 506 × 174, RGB with alpha: the top of the window from the device list down
// to the row of the help link. `devices` fill the list; the last one is
// highlighted. Null with `error` set when the window cannot be built.
QImage deviceListWindow(const QStringList& devices, QString* error);

}  // namespace sonavell::tools
