// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real window runtime, started on an application image without blocking
// in the event loop, for tests that click real controls.
//
//   RuntimeSession s(*sonavell_image());     // main window shown, Created has run
//   QTest::mouseClick(s.widget<QPushButton>("按钮1"), Qt::LeftButton);
//   s.pump(100);                               // let timers and posted calls run
//   EXPECT_EQ(s.runtime().text("编辑框1"), "录音中");
//   s.close();                                 // Destroying, then atExit (the destructor does it
//   too)
//
// Make a QApplication first (link sonavell_qt_test_main, which does) or let
// the session make one. Run under QT_QPA_PLATFORM=offscreen (sonavell_gtest
// sets it) or a real display. One session at a time; window thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace sonavell::qt {
class Host;
}

namespace sonavell::test {

class RuntimeSession {
 public:
  // Throws std::runtime_error with the runtime's reason when the image cannot start.
  explicit RuntimeSession(const AppImage& image);
  ~RuntimeSession();
  RuntimeSession(const RuntimeSession&) = delete;
  RuntimeSession& operator=(const RuntimeSession&) = delete;

  Runtime& runtime();
  QWidget* window() const;  // null once closed

  // The widget of a control of the main window; null when the name is
  // unknown, the control takes no room, or it is not a T.
  template <class T = QWidget>
  T* widget(std::string_view name) const {
    return dynamic_cast<T*>(control(name));
  }

  // Processes events (timers, posted calls, paints) for about `ms` milliseconds.
  static void pump(int ms);
  // Processes events until `done()` is true or `ms` pass; true when it came true.
  template <class F>
  static bool pumpUntil(F done, int ms) {
    for (int waited = 0; !done(); waited += 5) {
      if (waited >= ms) return false;
      pump(5);
    }
    return true;
  }

  // Runs Destroying, destroys the window, runs atExit. Later calls do nothing.
  void close();

 private:
  QWidget* control(std::string_view name) const;
  std::unique_ptr<qt::Host> host_;
};

}  // namespace sonavell::test
