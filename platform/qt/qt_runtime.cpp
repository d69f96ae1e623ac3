// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_runtime.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "platform/file_write.h"
#include "platform/qt/canvas_widget.h"
#include "platform/qt/indexed_bitmap.h"
#include "platform/qt/message_box.h"
#include "platform/qt/timer_control.h"

namespace sonavell::qt {
namespace {

// Carries out the handlers' operations on controls they know only by name. find() looks up the
// record in the main window, widget() takes the Qt widget from it, and each operation casts that
// to the class it needs. An unknown name, a wrong kind of control or an unset main window
// therefore ends in a null pointer, and the operation does nothing or returns a neutral value.
// Windows and canvases are handed out as handles made from their addresses, which are compared
// with the live objects before use.
QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

ControlRecord* QtRuntime::find(std::string_view name) {
  return main_ ? main_->find(name) : nullptr;
}

QWidget* QtRuntime::widget(std::string_view name) {
  ControlRecord* c = find(name);
  return c ? c->widget.data() : nullptr;
}

// qobject_cast passes null through, so an unknown control falls past each test to the empty text.
// A drop-down gives the text of its selected entry.
std::string QtRuntime::text(std::string_view control) {
  QWidget* w = widget(control);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return utf8(b->text());
  if (auto* l = qobject_cast<QLabel*>(w)) return utf8(l->text());
  if (auto* e = qobject_cast<QLineEdit*>(w)) return utf8(e->text());
  if (auto* d = qobject_cast<QComboBox*>(w)) return utf8(d->currentText());
  return {};
}

// Unlike text(), this has no branch for drop-downs: their text changes only through the selection.
void QtRuntime::setText(std::string_view control, std::string_view text) {
  QWidget* w = widget(control);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(qs(text));
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(qs(text));
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    // The recording tick writes the elapsed time 33 times a second; an edit
    // box repaints on every write, so only a changed text is written.
    const QString value = qs(text);
    if (e->text() == value) return;
    e->setText(value);
    e->setCursorPosition(0);  // a readout shows its start, not its end
  }
}

// Visible and enabled are each control's own setting, as the layout and the
// handlers set them, whatever its parents' state.
bool QtRuntime::visible(std::string_view control) {
  QWidget* w = widget(control);
  // isHidden() reads the widget's own flag; isVisible() would also be false whenever a parent is
  // hidden.
  return w && !w->isHidden();
}

void QtRuntime::setVisible(std::string_view control, bool visible) {
  if (QWidget* w = widget(control)) w->setVisible(visible);
}

bool QtRuntime::enabled(std::string_view control) {
  QWidget* w = widget(control);
  // Qt sets this attribute when the widget itself is disabled, not when it is merely greyed by a
  // disabled parent, which isEnabled() could not tell apart.
  return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

void QtRuntime::setEnabled(std::string_view control, bool enabled) {
  if (QWidget* w = widget(control)) w->setEnabled(enabled);
}

int QtRuntime::width(std::string_view control) {
  QWidget* w = widget(control);
  return w ? w->width() : 0;
}

int QtRuntime::height(std::string_view control) {
  QWidget* w = widget(control);
  return w ? w->height() : 0;
}

void QtRuntime::setWidth(std::string_view control, int pixels) {
  // The height is kept, and a negative width counts as 0.
  if (QWidget* w = widget(control)) w->resize(std::max(0, pixels), w->height());
}

void QtRuntime::setHeight(std::string_view control, int pixels) {
  if (QWidget* w = widget(control)) w->resize(w->width(), std::max(0, pixels));
}

std::string QtRuntime::tag(std::string_view control) {
  ControlRecord* c = find(control);
  return c ? c->tag : std::string();
}

void QtRuntime::setTag(std::string_view control, std::string_view text) {
  if (ControlRecord* c = find(control)) c->tag = std::string(text);
}

bool QtRuntime::checked(std::string_view control) {
  auto* b = qobject_cast<QAbstractButton*>(widget(control));
  // A plain push button is not checkable and so reads as unchecked.
  return b && b->isCheckable() && b->isChecked();
}

void QtRuntime::addEntry(std::string_view list, std::string_view text, int32_t value) {
  auto* d = qobject_cast<QComboBox*>(widget(list));
  if (!d) return;
  // Qt selects the first entry added to an empty list; adding selects nothing here.
  const int selected = d->currentIndex();
  d->addItem(qs(text), QVariant(value));
  // An empty list had index -1, so this undoes Qt's own selection. With entry 2 selected it stays
  // 2, as the new entry goes to the end.
  d->setCurrentIndex(selected);
}

void QtRuntime::clearEntries(std::string_view list) {
  if (auto* d = qobject_cast<QComboBox*>(widget(list))) d->clear();
}

int QtRuntime::entryCount(std::string_view list) {
  auto* d = qobject_cast<QComboBox*>(widget(list));
  return d ? d->count() : 0;
}

// -1 means that nothing is selected, and also that there is no such list.
int QtRuntime::selectedIndex(std::string_view list) {
  auto* d = qobject_cast<QComboBox*>(widget(list));
  return d ? d->currentIndex() : -1;
}

void QtRuntime::setSelectedIndex(std::string_view list, int index) {
  auto* d = qobject_cast<QComboBox*>(widget(list));
  if (!d) return;
  // An index outside the list clears the selection: with three entries 0 to 2 are taken, while 3
  // or -5 becomes -1.
  d->setCurrentIndex(index >= 0 && index < d->count() ? index : -1);
}

int32_t QtRuntime::entryValue(std::string_view list, int index) {
  auto* d = qobject_cast<QComboBox*>(widget(list));
  if (!d || index < 0 || index >= d->count()) return 0;
  // Reads back the number addEntry() stored with the entry. A stored 0 looks the same as the 0
  // returned for a bad index.
  return d->itemData(index).toInt();
}

std::string QtRuntime::entryText(std::string_view list, int index) {
  auto* d = qobject_cast<QComboBox*>(widget(list));
  if (!d || index < 0 || index >= d->count()) return {};
  return d->itemText(index).toStdString();
}

void QtRuntime::setInterval(std::string_view timer, int milliseconds) {
  ControlRecord* c = find(timer);
  if (c && c->timer) setTimerInterval(*c->timer, milliseconds);
}

// The address is taken from the CanvasWidget pointer, and paintIndexed() must convert the same
// pointer type for the two numbers to match. An unknown canvas gives a null handle, which
// paintIndexed() ignores.
CanvasHandle QtRuntime::canvasHandle(std::string_view canvas) {
  auto* c = dynamic_cast<CanvasWidget*>(widget(canvas));
  return reinterpret_cast<CanvasHandle>(c);
}

void QtRuntime::drawLine(std::string_view canvas, int x1, int y1, int x2, int y2) {
  if (auto* c = dynamic_cast<CanvasWidget*>(widget(canvas))) c->addLine(QLine(x1, y1, x2, y2));
}

void QtRuntime::clear(std::string_view canvas) {
  if (auto* c = dynamic_cast<CanvasWidget*>(widget(canvas))) c->dropDirect();
}

void QtRuntime::repaint(std::string_view canvas) {
  if (auto* c = dynamic_cast<CanvasWidget*>(widget(canvas))) c->dropDirect();
}

void QtRuntime::paintIndexed(CanvasHandle canvas, const IndexedBitmap& image) {
  if (!canvas || !main_) return;
  // A handle is only trusted once it is found among the live canvases.
  for (auto& c : main_->controls()) {
    // Controls of other kinds fail the cast and are passed over. If no canvas matches, the image
    // is dropped.
    auto* w = dynamic_cast<CanvasWidget*>(c.widget.data());
    if (!w || reinterpret_cast<CanvasHandle>(w) != canvas) continue;
    w->showDirect(image);
    return;
  }
}

bool QtRuntime::showSaveDialog(std::string_view dialog) {
  ControlRecord* c = find(dialog);
  if (!c || !c->dialog) return false;
  // A record was found, so main_ is set here. The call returns only when the user has closed the
  // dialog.
  return c->dialog->run(main_->root());
}

// After a cancelled dialog this is still the earlier name, since run() replaces it only on
// acceptance.
std::string QtRuntime::dialogFileName(std::string_view dialog) {
  ControlRecord* c = find(dialog);
  return c && c->dialog ? utf8(c->dialog->fileName()) : std::string();
}

// The handle is compared as a number and never dereferenced. One that matches neither the main
// window nor an open modal gives null, so the new window simply has no owner.
QWidget* QtRuntime::ownerWindow(WindowHandle owner) {
  if (!owner) return nullptr;
  if (main_ && owner == reinterpret_cast<WindowHandle>(main_->root())) return main_->root();
  for (auto& m : modals_)
    if (m && owner == reinterpret_cast<WindowHandle>(m.data())) return m.data();
  return nullptr;
}

void QtRuntime::messageBox(std::string_view text, int style, std::string_view title,
                           WindowHandle owner) {
  showMessage(qs(text), style, qs(title), ownerWindow(owner));
}

WindowHandle QtRuntime::mainWindow() {
  return main_ ? reinterpret_cast<WindowHandle>(main_->root()) : 0;
}

bool QtRuntime::openModal(const layout::Window& window, WindowHandle owner) {
  std::string error;
  auto built = BuiltWindow::build(window, {}, true, ownerWindow(owner), &error);
  if (!built) return false;
  // The cast is unchecked: the root built here has to be a QDialog.
  auto* dialog = static_cast<QDialog*>(built->root());
  dialog->setModal(true);
  built->centre();
  // Listed before exec(), so that message boxes and further modals opened from this one can name
  // it as their owner. Nested modals add and remove their entries within this exec(), so the last
  // entry is this dialog again when it returns.
  modals_.push_back(dialog);
  dialog->exec();
  modals_.pop_back();
  // True says that the window was built and shown, not how the user closed it.
  return true;
}

bool QtRuntime::writeFile(std::string_view path, std::span<const std::byte> bytes) {
  return platform::writeFileReplacing(std::string(path), bytes);
}

// Touches neither main_ nor modals_, only the poster with its own lock, so it can be called from
// other threads. The call runs later, on the window thread.
void QtRuntime::post(std::function<void()> call) { poster_.post(std::move(call)); }

}  // namespace sonavell::qt
