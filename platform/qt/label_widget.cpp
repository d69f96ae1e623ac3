// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/label_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "platform/layout.h"

namespace sonavell::qt {
namespace {

// Turns mouse releases and key presses on a label into calls of one stored callback, with a
// position in the label and modifier bits. Whether that callback is set decides the rest: without
// it the label takes no focus and events get only QLabel's handling. The mouse path passes the
// real position, while the keyboard path goes through activate(), which passes the centre.
int mouseModifiers(Qt::KeyboardModifiers m) {
  int mods = 0;
  if (m & Qt::ShiftModifier) mods |= layout::kMouseShift;
  if (m & Qt::ControlModifier) mods |= layout::kMouseControl;
  if (m & Qt::AltModifier) mods |= layout::kMouseAlt;
  return mods;
}

}  // namespace

void LabelWidget::onLeftRelease(Release r) {
  release_ = std::move(r);
  // An empty function takes the focus policy back to none, so the label drops out of the Tab order
  // again.
  setFocusPolicy(release_ ? Qt::StrongFocus : Qt::NoFocus);
}

void LabelWidget::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton || !release_) return;
  // A press that ends outside the label is not a click on it.
  const QPoint at = e->position().toPoint();
  if (!rect().contains(at)) return;
  release_(at.x(), at.y(), mouseModifiers(e->modifiers()));
}

void LabelWidget::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const bool activates = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
  // Holding Space down gives one release, not a stream, because the repeats go to QLabel.
  if (!release_ || !activates || e->isAutoRepeat()) return QLabel::keyPressEvent(e);
  e->accept();
  activate(mouseModifiers(e->modifiers()));
}

void LabelWidget::activate(int modifiers) {
  if (!release_) return;
  const QPoint centre = rect().center();
  release_(centre.x(), centre.y(), modifiers);
}

// A link shows that it has the keyboard's focus, as buttons do.
void LabelWidget::paintEvent(QPaintEvent* e) {
  QLabel::paintEvent(e);
  if (!hasFocus()) return;
  QStylePainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.backgroundColor = palette().color(backgroundRole());
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

}  // namespace sonavell::qt
