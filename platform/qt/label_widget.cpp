#include "platform/qt/label_widget.h"

#include <QMouseEvent>

#include "platform/layout.h"

namespace sonavell::qt {

void LabelWidget::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton || !release_) return;
  // A press that ends outside the label is not a click on it.
  const QPoint at = e->position().toPoint();
  if (!rect().contains(at)) return;
  int mods = 0;
  if (e->modifiers() & Qt::ShiftModifier) mods |= layout::kMouseShift;
  if (e->modifiers() & Qt::ControlModifier) mods |= layout::kMouseControl;
  if (e->modifiers() & Qt::AltModifier) mods |= layout::kMouseAlt;
  release_(at.x(), at.y(), mods);
}

}  // namespace sonavell::qt
