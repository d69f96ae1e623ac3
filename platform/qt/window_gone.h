// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window going away other than through its close button: its native
// window destroyed from outside (another client, a window manager that kills
// windows). Qt keeps such a widget as if it were still shown, so the program
// would go on running, and recording, with nothing on screen; this ends the
// event loop instead, and the window is then closed as after its close button.
//
// The watch listens on an X connection of its own, read on the window thread,
// rather than filtering Qt's events: those are read and allocated on Qt's
// event reader thread and handed over behind Qt's own locks, which the race
// checker cannot see, so any read of them from here looks unsynchronised.
// The server tells every client that asked of a window's destruction, so
// Qt's own handling of the window is untouched.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

struct xcb_connection_t;

namespace sonavell::qt {

class WindowGoneWatch final : public QObject {
 public:
  // Window thread only; `gone` runs once, on the window thread. Watches
  // nothing where the window is not on an X display.
  WindowGoneWatch(QWidget* window, std::function<void()> gone);
  ~WindowGoneWatch() override;
  WindowGoneWatch(const WindowGoneWatch&) = delete;
  WindowGoneWatch& operator=(const WindowGoneWatch&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch();         // asks for the destruction of the window's current native window
  void readEvents();    // what the server told the connection
  void goneLater();
  void windowGone();

  QPointer<QWidget> window_;
  std::function<void()> gone_;
  xcb_connection_t* connection_ = nullptr;
  std::unique_ptr<QSocketNotifier> readable_;
  uint32_t watched_ = 0;  // the native window asked about last
};

}  // namespace sonavell::qt
