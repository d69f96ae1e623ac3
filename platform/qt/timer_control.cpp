// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/timer_control.h"

namespace sonavell::qt {

QTimer* makeTimer(QObject* owner, int interval) {
  auto* t = new QTimer(owner);
  // Short intervals drive displays that must keep time with the audio.
  t->setTimerType(Qt::PreciseTimer);
  setTimerInterval(*t, interval);
  return t;
}

void setTimerInterval(QTimer& timer, int interval) {
  if (interval <= 0) {
    timer.stop();
    return;
  }
  timer.start(interval);
}

}  // namespace sonavell::qt
