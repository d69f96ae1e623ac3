// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/built_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <map>

#include "platform/qt/control_factory.h"
#include "platform/qt/control_style.h"
#include "platform/qt/drop_down_widget.h"
#include "platform/qt/fixed_frame.h"
#include "platform/qt/label_widget.h"
#include "platform/qt/layout_check.h"
#include "platform/qt/timer_control.h"

namespace sonavell::qt {
namespace {

Qt::WindowFlags frameFlags(const layout::Window& w) {
  // A normal window even when it is a modal one over another: desktops keep
  // dialog windows and windows transient for another off the taskbar, and
  // every window of this program has a taskbar button.
  // A fixed frame: title and close always, minimise when asked, never maximise.
  Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                      Qt::MSWindowsFixedSizeDialogHint;
  if (w.minimizeButton) f |= Qt::WindowMinimizeButtonHint;
  return f;
}

QWidget* makeRoot(const layout::Window& w, bool asDialog, QWidget* owner) {
  // Only a dialog gets the owner as its Qt parent; a plain window is made without one, and `owner`
  // is then ignored.
  QWidget* root =
      asDialog ? new QDialog(owner, frameFlags(w)) : new QWidget(nullptr, frameFlags(w));
  root->setObjectName(QString::fromUtf8(w.name));
  root->setWindowTitle(QString::fromUtf8(w.caption ? w.caption : ""));
  root->setFixedSize(w.clientWidth, w.clientHeight);
  new FixedFrame(root);
  if (w.background.set) {
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, toQColor(w.background, {}));
    root->setPalette(pal);
    root->setAutoFillBackground(true);
  }
  if (w.font.family) root->setFont(toQFont(w.font, root->font()));
  return root;
}

}  // namespace

std::unique_ptr<BuiltWindow> BuiltWindow::build(const layout::Window& window,
                                                std::span<const layout::Binding> bindings,
                                                bool asDialog, QWidget* owner, std::string* error) {
  const std::string fault = checkWindow(window, bindings);
  if (!fault.empty()) {
    if (error) *error = fault;
    return nullptr;
  }

  std::unique_ptr<BuiltWindow> built(new BuiltWindow);
  built->root_ = makeRoot(window, asDialog, owner);
  built->controls_.reserve(window.controls.size());
  std::map<int, QButtonGroup*> radioGroups;
  for (const auto& c : window.controls) {
    ControlRecord rec;
    rec.layout = &c;
    rec.name = c.name ? c.name : "";
    if (c.kind == layout::Kind::Timer) {
      rec.timer = makeTimer(built->root_, c.interval);
      rec.timer->setObjectName(QString::fromUtf8(c.name));
    } else if (c.kind == layout::Kind::SaveDialog) {
      rec.dialog = std::make_unique<SaveDialog>(c);
    } else {
      ControlRecord* parent = c.parent ? built->find(c.parent) : nullptr;
      QWidget* host = parent ? parent->widget.data() : built->root_.data();
      rec.widget = makeControl(c, *host, built->root_->font());
    }
    if (c.kind == layout::Kind::Radio) {
      QButtonGroup*& g = radioGroups[c.group];
      if (!g) g = new QButtonGroup(built->root_);
      auto* radio = static_cast<QAbstractButton*>(rec.widget.data());
      g->addButton(radio);
      // In a group the group decides, and a screen reader hears a radio
      // button only while it is exclusive: otherwise Qt reports a check box.
      radio->setAutoExclusive(true);
    }
    built->controls_.push_back(std::move(rec));
  }
  built->linkCaptions();
  for (const auto& b : bindings)
    if (b.control) built->connect(b);
  return built;
}

// The QPointer is null if Qt has already destroyed the root, for instance along with a dialog's
// owner; deleting null then does nothing.
BuiltWindow::~BuiltWindow() { delete root_.data(); }

ControlRecord* BuiltWindow::find(std::string_view name) {
  for (auto& c : controls_)
    if (name == c.name) return &c;
  return nullptr;
}

// A caption names its control for a screen reader, as it does on screen.
void BuiltWindow::linkCaptions() {
  for (auto& c : controls_) {
    if (!c.layout->captionOf) continue;
    auto* label = qobject_cast<QLabel*>(c.widget.data());
    ControlRecord* target = find(c.layout->captionOf);
    if (!label || !target || !target->widget) continue;
    label->setBuddy(target->widget);
    if (target->widget->accessibleName().isEmpty()) target->widget->setAccessibleName(label->text());
  }
}

void BuiltWindow::connect(const layout::Binding& b) {
  ControlRecord* c = find(b.control);
  switch (b.event) {
    case layout::Event::Click:
      // With root_ as context, the connection ends when the window goes. The lambda copies the
      // handler, so the binding itself need not live on.
      QObject::connect(static_cast<QAbstractButton*>(c->widget.data()), &QAbstractButton::clicked,
                       root_, [h = b.handler] { h(); });
      break;
    case layout::Event::Tick:
      QObject::connect(c->timer, &QTimer::timeout, root_, [h = b.handler] { h(); });
      break;
    case layout::Event::LabelLeftRelease:
      static_cast<LabelWidget*>(c->widget.data())->onLeftRelease(b.mouse);
      break;
    case layout::Event::ListOpening:
      static_cast<DropDownWidget*>(c->widget.data())->onOpening([h = b.handler] { h(); });
      break;
    // These two concern the window rather than a control, so there is no signal to connect.
    case layout::Event::Created:
    case layout::Event::Destroying: break;
  }
}

void BuiltWindow::centre() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = root_->frameGeometry();
  // Works on the outer frame, as move() also places the frame's corner. A 400 x 300 frame on a
  // free area of 1920 x 1040 starting at 0, 0 goes to 760, 370.
  frame.moveCenter(screen->availableGeometry().center());
  root_->move(frame.topLeft());
}

void BuiltWindow::showCentred() {
  centre();
  root_->show();
  // The frame is known only once shown; centre the whole window, frame included.
  centre();
}

void BuiltWindow::stopTimers() {
  for (auto& c : controls_)
    if (c.timer) c.timer->stop();
}

}  // namespace sonavell::qt
