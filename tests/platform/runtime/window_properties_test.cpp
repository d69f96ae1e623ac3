// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop is told about a further window, read back from the X
// server as a window manager and a taskbar read it: a normal window of its
// own (taskbars list those, and leave out dialogs and windows transient for
// another), modal, blocking the main window's input while it is open. Runs
// on a real X display (the test services' Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/runtime/test_window.h"
#include "tests/platform/runtime/x_properties.h"
#include "tests/support/modal_driver.h"

namespace sonavell::test {
namespace {

// What the desktop sees of one window.
struct Seen {
  bool transient = true;
  std::vector<std::string> types, states;
};

Seen seenByTheDesktop(XProperties& x, QWidget* window) {
  const unsigned long id = window->winId();
  Seen s;
  // Qt sends the properties before the window is mapped; give the server a moment.
  (void)QTest::qWaitFor([&] { return !x.atomNames(id, "_NET_WM_WINDOW_TYPE").empty(); }, 2000);
  s.transient = x.has(id, "WM_TRANSIENT_FOR");
  s.types = x.atomNames(id, "_NET_WM_WINDOW_TYPE");
  s.states = x.atomNames(id, "_NET_WM_STATE");
  return s;
}

// A click on 按钮A as the window system delivers it, through the main
// window's native window, where Qt applies modality.
void clickButtonA(TestWindow& w) {
  QWidget* button = w.s().widget<QPushButton>("按钮A");
  const QPoint at = button->mapTo(w.s().window(), button->rect().center());
  QTest::mouseClick(w.s().window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

bool has(const std::vector<std::string>& v, const char* name) {
  return std::find(v.begin(), v.end(), name) != v.end();
}

class WindowProperties : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "needs an X display (DISPLAY, QT_QPA_PLATFORM=xcb): eval "
                      "\"$(tools/services.sh start DIR)\"";
    ASSERT_TRUE(x.ok());
    w.emplace();
  }
  XProperties x;
  std::optional<TestWindow> w;
};

TEST_F(WindowProperties, AFurtherWindowIsANormalModalWindowOfItsOwnThatBlocksTheMainWindow) {
  const layout::Control label{layout::Kind::Label, "标签1", nullptr, 10, 10, 150, 24,
                              "1. 看下设备名称"};
  layout::Window help{"帮助", "如何录制电脑声音", 300, 200, layout::rgb(255, 255, 255), false};
  help.controls = std::span(&label, 1);

  Seen main = seenByTheDesktop(x, w->s().window()), further;
  Qt::WindowModality modality = Qt::NonModal;
  bool blocked = false, opened = false, activeAfterMainRaised = false;
  ModalDriver driver([&](QWidget* m) {
    opened = true;
    further = seenByTheDesktop(x, m);
    modality = m->windowModality();
    // A click on the main window while it is open does not reach it.
    seen().events.clear();
    clickButtonA(*w);
    blocked = seen().events.empty();
    // The main window brought to the front (as its taskbar button does)
    // hands the front back to the window that blocks it.
    m->activateWindow();
    (void)QTest::qWaitForWindowActive(m, 2000);
    w->s().window()->activateWindow();
    QTest::qWait(300);
    activeAfterMainRaised = QApplication::activeWindow() == m;
    m->close();
  });
  EXPECT_TRUE(w->rt().openModal(help, w->rt().mainWindow()));
  ASSERT_TRUE(opened);

  EXPECT_FALSE(main.transient);
  EXPECT_EQ(main.types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
  EXPECT_FALSE(further.transient) << "taskbars leave out a window transient for another";
  EXPECT_EQ(further.types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"})
      << "taskbars leave out dialog windows";
  EXPECT_FALSE(has(further.states, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(has(further.states, "_NET_WM_STATE_MODAL"));
  EXPECT_EQ(modality, Qt::ApplicationModal);
  EXPECT_TRUE(blocked) << "the main window took a click while the further window was open";
  EXPECT_TRUE(activeAfterMainRaised)
      << "the main window came in front of the window that blocks it";

  // Closed, the main window takes input again.
  seen().events.clear();
  clickButtonA(*w);
  EXPECT_EQ(seen().events, std::vector<std::string>{"click 按钮A"});
}

}  // namespace
}  // namespace sonavell::test
