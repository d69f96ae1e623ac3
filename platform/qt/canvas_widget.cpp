#include "platform/qt/canvas_widget.h"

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

void CanvasWidget::showDirect(QImage image) {
  direct_ = std::move(image);
  update();
}

void CanvasWidget::dropDirect() {
  direct_ = QImage();
  update();
}

void CanvasWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  if (!direct_.isNull()) p.drawImage(QPoint(0, 0), direct_);
  p.setPen(QPen(pen_, 1, Qt::SolidLine));
  for (const QLine& l : lines_) p.drawLine(l);
}

}  // namespace sonavell::qt
