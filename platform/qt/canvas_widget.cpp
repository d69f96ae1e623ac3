// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/canvas_widget.h"

#include <QPaintEvent>
#include <QPainter>

namespace sonavell::qt {

CanvasWidget::CanvasWidget(QWidget* parent, QColor background, QColor pen)
    : QWidget(parent), background_(background), pen_(pen) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasWidget::addLine(QLine line) {
  lines_.append(line);
  update();
}

bool CanvasWidget::showDirect(const IndexedBitmap& image) {
  const QRect before = direct_.image().rect();
  const std::optional<QRect> changed = direct_.show(image);
  if (!changed) return false;
  // Back from the background, the whole picture is new on the screen; a
  // picture of another size also uncovers what the last one covered.
  if (!showing_)
    update(direct_.image().rect());
  else if (before != direct_.image().rect())
    update(before.united(direct_.image().rect()));
  else if (!changed->isEmpty())
    update(*changed);
  showing_ = true;
  return true;
}

void CanvasWidget::dropDirect() {
  showing_ = false;
  update();
}

void CanvasWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  QRegion background = event->region();
  if (showing_) {
    // Only what needs painting, and the picture's pixels copied as they are:
    // the same format as the window's, so no conversion on the way.
    const QImage& picture = direct_.image();
    const QRegion covered = background.intersected(picture.rect());
    for (const QRect& r : covered) p.drawImage(r.topLeft(), picture, r);
    background -= picture.rect();
  }
  for (const QRect& r : background) p.fillRect(r, background_);
  p.setPen(QPen(pen_, 1, Qt::SolidLine));
  for (const QLine& l : lines_) p.drawLine(l);
}

}  // namespace sonavell::qt
