// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Starting an application image on the window runtime without entering the
// event loop: what the runtime entry does before it runs the loop, and what
// tests use to drive the real runtime step by step. Window thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace sonavell::qt {

class QtRuntime;
class BuiltWindow;

class Host {
 public:
  // Needs a QApplication. Checks the image, attaches it to a fresh runtime,
  // builds the main window, shows it centred and runs its creation event.
  // Null with `error` set when the image or its layout is unusable.
  static std::unique_ptr<Host> start(const void* image, std::string* error);
  ~Host();  // closes the window first if it is still open
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Runtime& runtime();
  QWidget* window() const;                        // null once closed
  QWidget* control(std::string_view name) const;  // null: unknown, or takes no room
  bool isOpen() const { return open_; }
  // Runs the destruction event, destroys the window, then the image's
  // end-of-program routine. Only the first call does anything.
  void close();

 private:
  Host();
  void runWindowEvent(layout::Event event);

  const AppImage* image_ = nullptr;
  std::unique_ptr<QtRuntime> runtime_;
  std::unique_ptr<BuiltWindow> main_;
  bool open_ = false;
};

// The runtime entry: makes the QApplication (if there is none), starts the
// image, runs the event loop until the main window is closed, closes.
// 0 when the program ended normally; 1 with "Error: ..." on standard error
// when the image cannot be started. Without a display the process ends with
// status 1 and "no display: ..." on standard error.
int runImage(const void* image);

}  // namespace sonavell::qt
