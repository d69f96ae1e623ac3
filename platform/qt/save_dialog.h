// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A save-file dialog component: its preset from the layout, and the path the
// user confirmed last, which it proposes the next time.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "platform/layout.h"

namespace sonavell::qt {

// "desc|pattern|desc|pattern" as Qt name filters ("desc (pattern)"); a
// trailing description without a pattern is dropped.
QStringList toNameFilters(const char* filter);

// The layout's folder, else the desktop when it exists, else home.
QString initialFolder(const char* folder);

class SaveDialog {
 public:
  explicit SaveDialog(const layout::Control& c);

  // Modal over `owner`; true when the user confirmed a name.
  bool run(QWidget* owner);
  // The proposed name until a name is confirmed, then the full path confirmed last.
  const QString& fileName() const { return fileName_; }

 private:
  QString fileName_, folder_, suffix_;
  QStringList filters_;
};

}  // namespace sonavell::qt
