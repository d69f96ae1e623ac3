// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The red marks both help pictures draw over what they show.
#pragma once

#include <QPainter>
#include <QPointF>
#include <QRectF>

namespace sonavell::tools {

inline const QColor kMarkRed(230, 20, 20);

// An arrow from `tail` whose head touches `tip`.
void drawArrow(QPainter& p, QPointF tail, QPointF tip);
void drawFrame(QPainter& p, QRectF box);

}  // namespace sonavell::tools
