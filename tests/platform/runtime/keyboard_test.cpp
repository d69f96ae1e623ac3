// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard reaches what the mouse reaches: Tab walks every control that
// takes input, the help-style link included, and Space (or Enter, on a link)
// works it as a click does.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QRadioButton>
#include <QTest>

#include "tests/platform/runtime/test_window.h"

namespace sonavell::test {
namespace {

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    QWidget* window = w.s().window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }

  // The control that has the focus after one more Tab (or Shift+Tab).
  std::string tab(Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* at = QApplication::focusWidget();
    QTest::keyClick(at ? at : w.s().window(), Qt::Key_Tab, mods);
    QWidget* now = QApplication::focusWidget();
    return now ? now->objectName().toStdString() : std::string("(none)");
  }

  // Gives `name` the focus by Tab alone; false if Tab never reaches it.
  bool tabTo(const std::string& name) {
    for (int i = 0; i < 30; ++i)
      if (tab() == name) return true;
    return false;
  }

  void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

  TestWindow w;
};

// Disabled controls (按钮B, the readout in its disabled cell) and those that take no
// input (the canvas, plain labels) are passed over. A group of radio buttons
// is one stop, at its selected button, as on every desktop: the arrow keys
// move within it.
TEST_F(Keyboard, TabWalksEveryControlThatTakesInputInLayoutOrderAndWrapsAround) {
  const std::vector<std::string> order = {"标签A", "列表A", "列表B", "选择A",
                                          "单选A", "单选C", "按钮A", "编辑B"};
  ASSERT_TRUE(tabTo(order.front()));
  std::vector<std::string> walked = {order.front()};
  for (size_t i = 1; i < order.size(); ++i) walked.push_back(tab());
  EXPECT_EQ(walked, order);
  EXPECT_EQ(tab(), order.front()) << "Tab does not wrap around";
  EXPECT_EQ(tab(Qt::ShiftModifier), order.back()) << "Shift+Tab does not go back";
}

TEST_F(Keyboard, TheLinkShowsThatItHasTheFocus) {
  QWidget* link = w.s().widget("标签A");
  const QImage without = link->grab().toImage();
  ASSERT_TRUE(tabTo("标签A"));
  EXPECT_NE(link->grab().toImage(), without);
  tab();
  EXPECT_EQ(link->grab().toImage(), without) << "the focus mark stayed after the focus left";
}

TEST_F(Keyboard, SpaceOrEnterOnTheLinkReportsAReleaseAtItsCentreWithTheKeysHeld) {
  ASSERT_TRUE(tabTo("标签A"));
  QWidget* link = QApplication::focusWidget();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int expectedMods;
  };
  for (const Case& c :
       {Case{Qt::Key_Space, Qt::NoModifier, 0}, Case{Qt::Key_Return, Qt::NoModifier, 0},
        Case{Qt::Key_Enter, Qt::KeypadModifier, 0},
        Case{Qt::Key_Space, Qt::ShiftModifier, layout::kMouseShift}}) {
    SCOPED_TRACE(c.key);
    seen().releases.clear();
    QTest::keyClick(link, c.key, c.mods);
    ASSERT_EQ(seen().releases.size(), 1u);
    EXPECT_EQ(seen().releases[0].x, link->rect().center().x());
    EXPECT_EQ(seen().releases[0].y, link->rect().center().y());
    EXPECT_EQ(seen().releases[0].modifiers, c.expectedMods);
  }
  seen().releases.clear();
  QTest::keyClick(link, Qt::Key_A);
  EXPECT_TRUE(seen().releases.empty()) << "any key worked the link";
}

TEST_F(Keyboard, SpaceWorksButtonsCheckBoxesAndRadioButtonsAsAClickAndEnterAButton) {
  ASSERT_TRUE(tabTo("按钮A"));
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key);
    seen().events.clear();
    press(key);
    EXPECT_EQ(seen().events, std::vector<std::string>{"click 按钮A"});
  }
  // Enter on another control presses no button.
  ASSERT_TRUE(tabTo("列表B"));
  seen().events.clear();
  press(Qt::Key_Return);
  EXPECT_TRUE(seen().events.empty());

  ASSERT_TRUE(tabTo("选择A"));
  press(Qt::Key_Space);
  EXPECT_EQ(seen().events.back(), "click 选择A");
  EXPECT_TRUE(seen().checkedAtClick);

  // Within its group an arrow key moves to the next radio button and selects
  // it; that one is then the group's stop.
  ASSERT_TRUE(tabTo("单选A"));
  press(Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("单选B"));
  EXPECT_TRUE(w.rt().checked("单选B"));
  EXPECT_FALSE(w.rt().checked("单选A")) << "the radio group lost its exclusion";
  press(Qt::Key_Left);
  press(Qt::Key_Tab);
  press(Qt::Key_Space);
  EXPECT_TRUE(w.rt().checked("单选C")) << "Space does not select a radio button";
  ASSERT_TRUE(tabTo("单选A"));
  press(Qt::Key_Right);
  press(Qt::Key_Left);
  press(Qt::Key_Space);
  EXPECT_TRUE(w.rt().checked("单选A"));
  EXPECT_FALSE(w.rt().checked("单选B"));
}

TEST_F(Keyboard, SpaceOpensAListAndEnterPicksTheEntry) {
  ASSERT_TRUE(tabTo("列表A"));
  auto* list = w.s().widget<QComboBox>("列表A");
  ASSERT_EQ(list->currentIndex(), 0);
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->view()->isVisible(); }, 5000))
      << "Space did not open the list";
  QTest::keyClick(list->view(), Qt::Key_Down);
  QTest::keyClick(list->view(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !list->view()->isVisible(); }, 5000));
  EXPECT_EQ(w.rt().selectedIndex("列表A"), 1);
}

}  // namespace
}  // namespace sonavell::test
