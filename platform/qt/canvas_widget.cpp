#include "platform/qt/canvas_widget.h"

#include <QPainter>

#include "platform/qt/indexed_image.h"

namespace sonavell::qt {

CanvasWidget::CanvasWidget(QWidget* parent, QColor background, QColor pen)
    : QWidget(parent), background_(background), pen_(pen) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasWidget::addLine(QLine line) {
  lines_.append(line);
  update();
}

bool CanvasWidget::showDirect(const IndexedImage& image) {
  if (!convertInto(image, direct_)) return false;
  showing_ = true;
  update();
  return true;
}

void CanvasWidget::dropDirect() {
  showing_ = false;
  update();
}

void CanvasWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  if (showing_) p.drawImage(QPoint(0, 0), direct_);
  p.setPen(QPen(pen_, 1, Qt::SolidLine));
  for (const QLine& l : lines_) p.drawLine(l);
}

}  // namespace sonavell::qt
