// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/shape_widget.h"

#include <QPainter>

namespace sonavell::qt {

ShapeWidget::ShapeWidget(QWidget* parent, QColor outline) : QWidget(parent), outline_(outline) {}

void ShapeWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(outline_, 1, Qt::SolidLine));
  p.setBrush(Qt::NoBrush);
  // The outline reaches one pixel past the size given, hence the minus one: a widget 100 wide is
  // drawn on columns 0 to 99.
  p.drawRect(0, 0, width() - 1, height() - 1);
}

}  // namespace sonavell::qt
