// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/picture_widget.h"

#include <QPainter>

namespace sonavell::qt {

PictureWidget::PictureWidget(QWidget* parent, QPixmap picture)
    : QWidget(parent), picture_(std::move(picture)) {}

void PictureWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, picture_);
}

}  // namespace sonavell::qt
