// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/control_factory.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/qt/accessibility.h"
#include "platform/qt/canvas_widget.h"
#include "platform/qt/control_style.h"
#include "platform/qt/drop_down_widget.h"
#include "platform/qt/edit_widget.h"
#include "platform/qt/label_widget.h"
#include "platform/qt/picture_widget.h"
#include "platform/qt/shape_widget.h"

namespace sonavell::qt {
namespace {

using layout::Kind;

QString textOf(const layout::Control& c) { return QString::fromUtf8(c.text); }

QWidget* makeWidget(const layout::Control& c, QWidget& parent) {
  switch (c.kind) {
    case Kind::Canvas:
      return new CanvasWidget(
          &parent, toQColor(c.background, QApplication::palette().color(QPalette::Window)),
          toQColor(c.pen, Qt::black));
    case Kind::Shape: return new ShapeWidget(&parent, toQColor(c.pen, Qt::black));
    case Kind::Label: {
      auto* l = new LabelWidget(&parent);
      l->setText(textOf(c));
      l->setTextFormat(Qt::PlainText);
      l->setAlignment(toQtAlignment(c.align));
      l->setWordWrap(false);
      return l;
    }
    case Kind::DropDown: {
      auto* d = new DropDownWidget(&parent);
      d->setEditable(false);  // the user can only pick an entry
      d->setInsertPolicy(QComboBox::NoInsert);
      for (const auto& e : c.entries) d->addItem(QString::fromUtf8(e.text), QVariant(e.value));
      d->setCurrentIndex(c.selected >= 0 && c.selected < d->count() ? c.selected : -1);
      return d;
    }
    case Kind::CheckBox: {
      auto* b = new QCheckBox(textOf(c), &parent);
      b->setChecked(c.checked);
      return b;
    }
    case Kind::Radio: {
      auto* b = new QRadioButton(textOf(c), &parent);
      // Not yet exclusive among its siblings: the window builder groups
      // radios by their layout group, then makes them exclusive within it.
      b->setAutoExclusive(false);
      b->setChecked(c.checked);
      return b;
    }
    case Kind::Button: {
      auto* b = new QPushButton(textOf(c), &parent);
      // Enter presses the button that has the focus, as Space does and as
      // on other desktops; Qt does so by itself only in dialogs.
      b->setAutoDefault(true);
      return b;
    }
    case Kind::Edit: {
      auto* e = new EditWidget(textOf(c), &parent);
      e->setAlignment(toQtAlignment(c.align));
      e->setCursorPosition(0);
      return e;
    }
    case Kind::Picture:
      return new PictureWidget(&parent,
                               c.resource ? QPixmap(QString::fromUtf8(c.resource)) : QPixmap());
    case Kind::Timer:
    case Kind::SaveDialog: return nullptr;
  }
  return nullptr;
}

}  // namespace

QWidget* makeControl(const layout::Control& c, QWidget& parent, const QFont& windowFont) {
  QWidget* w = makeWidget(c, parent);
  if (!w) return nullptr;
  w->setObjectName(QString::fromUtf8(c.name));
  w->setGeometry(c.x, c.y, c.width, c.height);
  w->setFont(toQFont(c.font, windowFont));
  applyColours(*w, c);
  if (c.cursor == layout::Cursor::Hand) w->setCursor(Qt::PointingHandCursor);
  w->setEnabled(c.enabled);
  w->setVisible(c.visible);
  nameForScreenReaders(*w, c);
  return w;
}

}  // namespace sonavell::qt
