// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/fixed_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace sonavell::qt {

FixedFrame::FixedFrame(QWidget* window) : QObject(window) { window->installEventFilter(this); }

bool FixedFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::WindowStateChange) return false;
  auto* w = static_cast<QWidget*>(watched);
  constexpr Qt::WindowStates grown = Qt::WindowMaximized | Qt::WindowFullScreen;
  if (w->windowState() & grown) {
    // Changing the state inside its own notification is not honoured by every platform.
    QTimer::singleShot(0, w, [w = QPointer<QWidget>(w)] {
      if (w) w->setWindowState(w->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    });
  }
  return false;
}

}  // namespace sonavell::qt
