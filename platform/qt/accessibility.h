// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader (over AT-SPI on Linux) is told of the controls the
// runtime builds: each with the role it plays and a name to speak. Qt's own
// answers fall short for some of them: a drop-down list reads as its current
// entry, a radio button that is not auto-exclusive as a check box, a link
// label as plain text, a canvas or a picture as an unnamed filler.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QWidget>

#include "platform/layout.h"

namespace sonavell::qt {

// Once per process, before any window is built; later calls do nothing.
void installAccessibleRoles();

// The names and descriptions the layout gives `widget`; a readout's name
// follows its text from then on.
void nameForScreenReaders(QWidget& widget, const layout::Control& c);

}  // namespace sonavell::qt
