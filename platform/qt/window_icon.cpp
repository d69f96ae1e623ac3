// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/window_icon.h"

#include <QApplication>
#include <QIcon>

namespace sonavell::qt {

void useProgramIcon() {
  // Rendered from the package's SVG at build time and carried as resources
  // of this library: the runtime runs from the folder it was unpacked to,
  // with no icon theme to look the name up in and no SVG reader in Qt here.
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128})
    icon.addFile(QStringLiteral(":/icon/%1.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);
}

}  // namespace sonavell::qt
