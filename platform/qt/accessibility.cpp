// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include "platform/qt/canvas_widget.h"
#include "platform/qt/drop_down_widget.h"
#include "platform/qt/label_widget.h"
#include "platform/qt/picture_widget.h"
#include "platform/qt/shape_widget.h"

namespace sonavell::qt {
namespace {

// A list named by its caption, its value the entry shown, its one child the
// list of entries, as Qt's own list has them. Qt on Linux answers the name
// with the current entry, so the caption was never heard.
class AccessibleDropDown : public QAccessibleWidget {
 public:
  explicit AccessibleDropDown(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return list()->currentText();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == list()->view() ? 0 : -1;
  }
  QStringList actionNames() const override {
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      // After the call returns: the list's popup runs an event loop of its own.
      QMetaObject::invokeMethod(
          list(), [l = QPointer<QComboBox>(list())] { if (l) l->showPopup(); },
          Qt::QueuedConnection);
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

// A label reads as its text; one that opens something when clicked is a
// link, which a screen reader's user can follow as a click would. The role
// is asked anew each time, since the interface may be made before the
// label's click is bound.
class AccessibleLabel : public QAccessibleWidget {
 public:
  explicit AccessibleLabel(LabelWidget* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QAccessible::Role role() const override {
    return label()->isLink() ? QAccessible::Link : QAccessible::StaticText;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return label()->text();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    if (!label()->isLink()) return QAccessibleWidget::actionNames();
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action != pressAction() || !label()->isLink()) return QAccessibleWidget::doAction(action);
    // After the call returns: what the link opens may be a modal window,
    // whose event loop would hold the screen reader's call until it closes.
    QMetaObject::invokeMethod(
        widget(), [l = QPointer<LabelWidget>(label())] { if (l) l->activate(); },
        Qt::QueuedConnection);
  }

 private:
  LabelWidget* label() const { return static_cast<LabelWidget*>(widget()); }
};

QAccessibleInterface* roleFor(const QString& className, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  if (auto* list = dynamic_cast<DropDownWidget*>(w)) return new AccessibleDropDown(list);
  if (auto* label = dynamic_cast<LabelWidget*>(w)) return new AccessibleLabel(label);
  if (dynamic_cast<CanvasWidget*>(w)) return new QAccessibleWidget(w, QAccessible::Canvas);
  if (dynamic_cast<PictureWidget*>(w)) return new QAccessibleWidget(w, QAccessible::Graphic);
  if (dynamic_cast<ShapeWidget*>(w)) return new QAccessibleWidget(w, QAccessible::Grouping);
  // A window built from a layout is a plain widget, which Qt gives no role.
  if (w->isWindow() && className == QLatin1String("QWidget"))
    return new QAccessibleWidget(w, QAccessible::Window);
  return nullptr;
}

}  // namespace

void installAccessibleRoles() {
  static const bool installed = [] {
    QAccessible::installFactory(roleFor);
    return true;
  }();
  (void)installed;
}

void nameForScreenReaders(QWidget& widget, const layout::Control& c) {
  if (c.spokenName) widget.setAccessibleName(QString::fromUtf8(c.spokenName));
  if (c.description) widget.setAccessibleDescription(QString::fromUtf8(c.description));
  // A readout is heard by what it shows, which changes as it goes.
  if (auto* readout = qobject_cast<QLineEdit*>(&widget)) {
    readout->setAccessibleName(readout->text());
    QObject::connect(readout, &QLineEdit::textChanged, readout,
                     [readout](const QString& text) { readout->setAccessibleName(text); });
  }
}

}  // namespace sonavell::qt
