// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Turning a control's look in its layout into Qt terms.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include "platform/layout.h"

namespace sonavell::qt {

QColor toQColor(layout::Colour c, QColor fallback);
// A font whose family is nullptr is the window's font, unchanged.
QFont toQFont(const layout::Font& f, const QFont& windowFont);
Qt::Alignment toQtAlignment(layout::Align a);

// Text and background colours of the layout on the widget's palette, in every
// colour group, so a disabled control keeps the colours its layout gives it.
void applyColours(QWidget& w, const layout::Control& c);

}  // namespace sonavell::qt
