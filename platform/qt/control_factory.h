// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One widget per control of a layout, with its place, size, text, look and
// initial state. Timers and save dialogs take no room and get no widget.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QWidget>

#include "platform/layout.h"

namespace sonavell::qt {

// Null for Timer and SaveDialog. The widget is a child of `parent` and already
// styled; events are connected by the window builder.
QWidget* makeControl(const layout::Control& c, QWidget& parent, const QFont& windowFont);

}  // namespace sonavell::qt
