// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A timer component: ticks every `interval` ms on the window thread; 0 stops it.
#pragma once

#include <QTimer>

namespace sonavell::qt {

QTimer* makeTimer(QObject* owner, int interval);
// A new interval restarts the count; 0 or less stops the timer.
void setTimerInterval(QTimer& timer, int interval);

}  // namespace sonavell::qt
