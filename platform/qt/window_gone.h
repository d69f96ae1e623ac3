// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window going away other than through its close button: its native
// window destroyed from outside (another client, a window manager that kills
// windows). Qt keeps such a widget as if it were still shown, so the program
// would go on running, and recording, with nothing on screen; this ends the
// event loop instead, and the window is then closed as after its close button.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace sonavell::qt {

class WindowGoneWatch final : public QAbstractNativeEventFilter {
 public:
  // Installs itself on the application; `gone` runs once, on the window thread.
  WindowGoneWatch(QWidget* window, std::function<void()> gone);
  ~WindowGoneWatch() override;
  WindowGoneWatch(const WindowGoneWatch&) = delete;
  WindowGoneWatch& operator=(const WindowGoneWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QPointer<QWidget> window_;
  std::function<void()> gone_;
};

}  // namespace sonavell::qt
