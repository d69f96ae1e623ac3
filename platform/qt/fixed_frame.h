// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps a window at the size of its layout: a window whose frame offers no
// maximise button is also never left maximised or full screen by the platform
// (a title-bar double click, a window-manager shortcut).
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QObject>

namespace sonavell::qt {

class FixedFrame : public QObject {
 public:
  explicit FixedFrame(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace sonavell::qt
