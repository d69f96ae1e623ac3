// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A window built from its layout: the top-level widget, one record per
// control (found by name), and the layout's event bindings connected.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/layout.h"
#include "platform/qt/save_dialog.h"

namespace sonavell::qt {

struct ControlRecord {
  const layout::Control* layout = nullptr;
  // The layout's name, measured once: the recording tick finds a few
  // controls by name 33 times a second.
  std::string_view name;
  QPointer<QWidget> widget;            // null for controls that take no room
  QPointer<QTimer> timer;              // Timer only
  std::unique_ptr<SaveDialog> dialog;  // SaveDialog only
  std::string tag;
};

class BuiltWindow {
 public:
  // Checks the layout and the bindings, then builds. As a dialog, the window
  // is a QDialog owned by `owner`. Null with `error` set when the layout or a
  // binding is at fault; nothing is built then. Either way it is a normal
  // top-level window, with a taskbar button of its own.
  static std::unique_ptr<BuiltWindow> build(const layout::Window& window,
                                            std::span<const layout::Binding> bindings,
                                            bool asDialog, QWidget* owner, std::string* error);
  ~BuiltWindow();
  BuiltWindow(const BuiltWindow&) = delete;
  BuiltWindow& operator=(const BuiltWindow&) = delete;

  QWidget* root() const { return root_; }
  ControlRecord* find(std::string_view name);
  std::vector<ControlRecord>& controls() { return controls_; }
  // Places the window in the middle of the screen; showCentred() also shows it.
  void centre();
  void showCentred();
  void stopTimers();

 private:
  BuiltWindow() = default;
  void connect(const layout::Binding& b);
  void linkCaptions();

  QPointer<QWidget> root_;
  std::vector<ControlRecord> controls_;
};

}  // namespace sonavell::qt
