// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>

#include "platform/qt/canvas_widget.h"
#include "platform/qt/drop_down_widget.h"
#include "platform/qt/edit_widget.h"
#include "platform/qt/label_widget.h"
#include "platform/qt/picture_widget.h"
#include "platform/qt/shape_widget.h"

namespace sonavell::qt {
namespace {

// What a reader reads of a control whose text the user cannot edit: the
// whole text, with no caret and no selection. A screen reader reads a list's
// current entry, and a readout's value, through this.
class ReadOnlyText : public QAccessibleTextInterface {
 public:
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString all = shown();
    // A reader asks for "to the end" with -1; offsets past the end are cut.
    const qsizetype stop = end < 0 ? all.size() : std::min<qsizetype>(end, all.size());
    const qsizetype from = std::clamp<qsizetype>(start, 0, stop);
    return all.mid(from, stop - from);
  }
  int characterCount() const override { return static_cast<int>(shown().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 protected:
  virtual QString shown() const = 0;
};

// A list named by its caption, its value and its text the entry shown, its
// one child the list of entries, as Qt's own list has them. Qt on Linux
// answers the name with the current entry, so the caption was never heard;
// the entry is read as the list's text instead, which is where a screen
// reader looks for a combo box's current entry when its name is a caption.
class AccessibleDropDown : public QAccessibleWidget, public ReadOnlyText {
 public:
  explicit AccessibleDropDown(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return list()->currentText();
    return QAccessibleWidget::text(t);
  }
  using ReadOnlyText::text;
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

 protected:
  QString shown() const override { return list()->currentText(); }

 private:
  QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

// A readout is text the user reads and cannot change. It lies in a status
// cell that is disabled only so that it takes no mouse input; a reader that
// heard it as disabled would tell its user the value does not count.
class AccessibleReadout : public QAccessibleWidget, public ReadOnlyText {
 public:
  explicit AccessibleReadout(QLineEdit* readout)
      : QAccessibleWidget(readout, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.disabled = false;
    s.readOnly = true;
    s.editable = false;
    s.focusable = false;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return shown();
    return QAccessibleWidget::text(t);
  }
  using ReadOnlyText::text;

 protected:
  QString shown() const override { return static_cast<QLineEdit*>(widget())->text(); }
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
  // An edit box that takes input is Qt's own edit field, which a reader can
  // edit; one that cannot, in its disabled cell, is a readout.
  if (auto* edit = dynamic_cast<EditWidget*>(w); edit && !edit->isEnabled())
    return new AccessibleReadout(edit);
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
  // Qt tells a reader only that a list's value changed, with nothing to read
  // and a name that stays its caption: the entry it shows now goes out as
  // its text replaced, which a reader speaks for the list that has the focus.
  if (auto* list = qobject_cast<QComboBox*>(&widget)) {
    QObject::connect(list, &QComboBox::currentTextChanged, list,
                     [list, before = list->currentText()](const QString& now) mutable {
                       if (QAccessible::isActive()) {
                         QAccessibleTextUpdateEvent changed(list, 0, before, now);
                         QAccessible::updateAccessibility(&changed);
                       }
                       before = now;
                     });
  }
}

}  // namespace sonavell::qt
