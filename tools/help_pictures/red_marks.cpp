// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/help_pictures/red_marks.h"

#include <QLineF>
#include <QPolygonF>
#include <cmath>

namespace sonavell::tools {

// The head is a triangle whose back corners lie 11 pixels from the tip, 0.45 radians to either
// side of the shaft. An arrow pointing right to (80, 43) has them near x 70, about 4.8 above and
// below.
void drawArrow(QPainter& p, QPointF tail, QPointF tip) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QLineF shaft(tail, tip);
  const double angle = std::atan2(tip.y() - tail.y(), tip.x() - tail.x());
  const double head = 11, spread = 0.45;
  const QPointF back1 =
      tip - QPointF(head * std::cos(angle - spread), head * std::sin(angle - spread));
  const QPointF back2 =
      tip - QPointF(head * std::cos(angle + spread), head * std::sin(angle + spread));
  p.setPen(QPen(kMarkRed, 3, Qt::SolidLine, Qt::RoundCap));
  // The shaft ends at the middle of the head's base, so its round cap cannot blunt the tip.
  p.drawLine(QLineF(tail, (back1 + back2) / 2));
  p.setPen(Qt::NoPen);
  p.setBrush(kMarkRed);
  p.drawPolygon(QPolygonF({tip, back1, back2}));
  p.restore();
}

void drawFrame(QPainter& p, QRectF box) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The two-pixel line is centred on the box's edge, so it reaches one pixel outside.
  p.setPen(QPen(kMarkRed, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 3, 3);
  p.restore();
}

}  // namespace sonavell::tools
