// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/no_settings.h"

#include <QSettings>

namespace sonavell::qt {

void keepNoQtSettings() {
  // A folder inside the null device cannot be created: reading finds no
  // file, and writing gives up at making the folder, before any file or
  // lock file is made. The system-wide defaults are still read.
  const QString nowhere = QStringLiteral("/dev/null");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

}  // namespace sonavell::qt
