// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Properties, lists, tags and events of controls through the runtime's operations.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "tests/platform/runtime/test_window.h"

namespace sonavell::test {
namespace {

// Drives the controls of a test window through the runtime's operations and compares what the
// runtime reports with the Qt widgets behind it. The fixture gives each test its own TestWindow,
// reached as w.rt() for operations and w.s() for widgets and the window's life. Tests write
// through the runtime and read back through it, and ask the widget as well where the two could
// disagree. Tests of handlers read seen(), the record the handlers fill, which already holds
// "created" when a test body begins.
class Controls : public ::testing::Test {
 protected:
  TestWindow w;
};

TEST_F(Controls, SettingASelectionOutOfRangeSelectsNothing) {
  struct Case {
    int write, read;
  };
  // The rows share one list, so their order matters. The writes of 3, 99 and -7 each follow a
  // valid selection (0, 2 and 1), and reading -1 then proves that the old selection was dropped,
  // not kept.
  for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{0, 0}, Case{3, -1}, Case{-1, -1}, Case{2, 2},
                        Case{99, -1}, Case{1, 1}, Case{-7, -1}}) {
    SCOPED_TRACE(c.write);
    w.rt().setSelectedIndex("列表A", c.write);
    EXPECT_EQ(w.rt().selectedIndex("列表A"), c.read);
    // Asking the widget catches a runtime that remembers an index without showing it.
    EXPECT_EQ(w.s().widget<QComboBox>("列表A")->currentIndex(), c.read);
  }
}

TEST_F(Controls, EntriesKeepTheirOrderAndValuesAndAddingSelectsNothing) {
  EXPECT_EQ(w.rt().selectedIndex("列表B"), -1);
  w.rt().addEntry("列表B", "第二个", 7);
  // An empty text and a negative value are legal entries, and INT32_MIN below would show any
  // narrowing or sign handling on the way.
  w.rt().addEntry("列表B", "", -3);
  w.rt().addEntry("列表B", "Alpha", INT32_MIN);
  // A QComboBox makes the first entry added to an empty box current by itself, so -1 holds only if
  // the runtime counters that.
  EXPECT_EQ(w.rt().selectedIndex("列表B"), -1);
  ASSERT_EQ(w.rt().entryCount("列表B"), 3);
  EXPECT_EQ(w.s().widget<QComboBox>("列表B")->itemText(0), QStringLiteral("第二个"));
  EXPECT_EQ(w.s().widget<QComboBox>("列表B")->itemText(2), QStringLiteral("Alpha"));
  struct Case {
    const char* list;
    int index;
    int32_t value;
  };
  struct TextCase {
    const char* list;
    int index;
    const char* text;
  };
  // Index 3 equals the count and -1 lies before the start; both read as 0. Since 0 could also be a
  // stored value, a caller has to compare the index with entryCount to tell the two apart.
  for (const Case& c :
       {Case{"列表B", 0, 7}, Case{"列表B", 1, -3}, Case{"列表B", 2, INT32_MIN}, Case{"列表B", 3, 0},
        Case{"列表B", -1, 0}, Case{"列表A", 1, -20}, Case{"列表A", 2, 0x7fffffff}}) {
    SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.index));
    EXPECT_EQ(w.rt().entryValue(c.list, c.index), c.value);
  }
  // Rows 1 and 3 of 列表B both read "", the first because its entry is empty, the second because
  // there is no such entry.
  for (const TextCase& c :
       {TextCase{"列表B", 0, "第二个"}, TextCase{"列表B", 1, ""}, TextCase{"列表B", 2, "Alpha"},
        TextCase{"列表B", 3, ""}, TextCase{"列表B", -1, ""}, TextCase{"列表A", 2, "三"}}) {
    SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.index));
    EXPECT_EQ(w.rt().entryText(c.list, c.index), c.text);
  }
  // A list with a selection keeps it while entries are added.
  w.rt().setSelectedIndex("列表B", 1);
  w.rt().addEntry("列表B", "末", 1);
  EXPECT_EQ(w.rt().selectedIndex("列表B"), 1);
  // Cleared, a list holds nothing and selects nothing; it fills up again as before.
  w.rt().clearEntries("列表B");
  EXPECT_EQ(w.rt().entryCount("列表B"), 0);
  EXPECT_EQ(w.rt().selectedIndex("列表B"), -1);
  // The box is empty again, so Qt's automatic selection of a first entry would strike here a
  // second time.
  w.rt().addEntry("列表B", "新", 5);
  EXPECT_EQ(w.rt().selectedIndex("列表B"), -1);
  EXPECT_EQ(w.rt().entryText("列表B", 0), "新");
  EXPECT_EQ(w.rt().entryValue("列表B", 0), 5);
}

// The list runs its handler each time it opens, before its entries show, so
// what the handler adds is there to pick.
TEST_F(Controls, OpeningAListRunsItsHandlerBeforeTheEntriesShow) {
  auto* list = w.s().widget<QComboBox>("列表B");
  ASSERT_NE(list, nullptr);
  // Drops "created", so the log holds just what opening the list adds.
  seen() = {};
  list->showPopup();
  EXPECT_EQ(seen().events, (std::vector<std::string>{"opening 列表B"}));
  // The handler adds one entry per opening: the count goes from 0 to 1 here and to 2 after the
  // second opening.
  EXPECT_EQ(list->count(), 1) << "the entry the handler added";
  list->hidePopup();
  list->showPopup();
  list->hidePopup();
  // Two openings make two events; hiding the entries reports nothing.
  EXPECT_EQ(seen().events.size(), 2u);
  EXPECT_EQ(list->count(), 2);
  // A list without a binding opens as before.
  w.s().widget<QComboBox>("列表A")->showPopup();
  w.s().widget<QComboBox>("列表A")->hidePopup();
  EXPECT_EQ(seen().events.size(), 2u);
}

TEST_F(Controls, EveryControlCarriesItsOwnTagEmptyUntilWritten) {
  for (const char* name : {"画板A", "标签A", "列表A", "编辑A", "时钟A", "对话框A"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(w.rt().tag(name), "");
  }
  w.rt().setTag("编辑A", "00:01:02");
  w.rt().setTag("时钟A", "计时");
  EXPECT_EQ(w.rt().tag("编辑A"), "00:01:02");
  EXPECT_EQ(w.rt().tag("时钟A"), "计时");
  // 编辑B was never written, so a tag kept per kind of control instead of per control would show up
  // here.
  EXPECT_EQ(w.rt().tag("编辑B"), "");
  w.rt().setTag("编辑A", "");
  EXPECT_EQ(w.rt().tag("编辑A"), "");
}

TEST_F(Controls, TextsReadBackAsWrittenForEveryKindThatShowsText) {
  for (const char* name : {"标签A", "按钮A", "选择A", "单选A", "编辑A", "编辑B"}) {
    SCOPED_TRACE(name);
    w.rt().setText(name, "录制时间 01:02:03");
    EXPECT_EQ(w.rt().text(name), "录制时间 01:02:03");
    // Emptying a control that has just shown a text proves that an empty string is written and not
    // skipped.
    w.rt().setText(name, "");
    EXPECT_EQ(w.rt().text(name), "");
  }
  // A list's text is that of its selected entry, here entry 0.
  EXPECT_EQ(w.rt().text("列表A"), "一");
  // A readout shows the start of a text longer than its box.
  w.rt().setText("编辑A", "文件大小 123456789012345678901234567890 字节");
  // QLineEdit::setText leaves the cursor at the end, which scrolls a long text to its tail.
  // Position 0 shows that the runtime moves it back.
  EXPECT_EQ(w.s().widget<QLineEdit>("编辑A")->cursorPosition(), 0);
}

TEST_F(Controls, UnknownNamesAreIgnoredAndReadAsNothing) {
  Runtime& r = w.rt();
  // The writes come before the reads, so a write that created a control by name would be seen: the
  // tag "x" set below must still read as "".
  r.setText("无此控件", "x");
  r.setVisible("无此控件", true);
  r.setEnabled("无此控件", true);
  r.setWidth("无此控件", 10);
  r.setTag("无此控件", "x");
  r.addEntry("无此控件", "x", 1);
  r.clearEntries("无此控件");
  r.setSelectedIndex("无此控件", 0);
  r.setInterval("无此控件", 10);
  r.drawLine("无此控件", 0, 0, 1, 1);
  r.clear("无此控件");
  r.repaint("无此控件");
  EXPECT_EQ(r.text("无此控件"), "");
  EXPECT_FALSE(r.visible("无此控件"));
  EXPECT_FALSE(r.enabled("无此控件"));
  EXPECT_EQ(r.width("无此控件"), 0);
  EXPECT_EQ(r.tag("无此控件"), "");
  EXPECT_EQ(r.entryCount("无此控件"), 0);
  EXPECT_EQ(r.selectedIndex("无此控件"), -1);
  EXPECT_EQ(r.entryValue("无此控件", 0), 0);
  EXPECT_EQ(r.entryText("无此控件", 0), "");
  EXPECT_EQ(r.canvasHandle("无此控件"), 0u);
  EXPECT_FALSE(r.showSaveDialog("无此控件"));
  EXPECT_EQ(r.dialogFileName("无此控件"), "");
  // Operations of one kind on a control of another do nothing.
  r.addEntry("按钮A", "x", 1);
  r.setInterval("按钮A", 10);
  // 按钮A exists, so here the lookup by name succeeds and it is the control's kind that has to stop
  // the operation.
  EXPECT_EQ(r.entryCount("按钮A"), 0);
  EXPECT_EQ(r.canvasHandle("按钮A"), 0u);
  EXPECT_FALSE(r.checked("按钮A"));
}

TEST_F(Controls, VisibleAndEnabledAreEachControlsOwnSetting) {
  // The readout in a disabled shape is itself enabled, yet takes no input.
  EXPECT_TRUE(w.rt().enabled("编辑A"));
  // QWidget::isEnabled is false as soon as an ancestor is disabled, while the runtime reports the
  // control's own setting. The two answers differ on purpose.
  EXPECT_FALSE(w.s().widget("编辑A")->isEnabled());
  EXPECT_FALSE(w.rt().enabled("外形A"));
  EXPECT_FALSE(w.rt().visible("标签B"));
  w.rt().setVisible("标签B", true);
  EXPECT_TRUE(w.rt().visible("标签B"));
  EXPECT_TRUE(w.s().widget("标签B")->isVisible());
  w.rt().setVisible("画板A", false);
  // 标签B vanishes with 画板A, yet its own setting stays true, so it need not be set again when 画板A
  // returns.
  EXPECT_TRUE(w.rt().visible("标签B"));
  EXPECT_FALSE(w.s().widget("标签B")->isVisible());
  w.rt().setEnabled("按钮B", true);
  EXPECT_TRUE(w.rt().enabled("按钮B"));
  w.rt().setEnabled("按钮A", false);
  EXPECT_FALSE(w.rt().enabled("按钮A"));
}

TEST_F(Controls, SizesReadBackAndNeverGoNegative) {
  w.rt().setHeight("画板A", 96);
  w.rt().setWidth("画板A", 505);
  EXPECT_EQ(w.rt().width("画板A"), 505);
  EXPECT_EQ(w.rt().height("画板A"), 96);
  // Resizing must leave the control's position alone.
  EXPECT_EQ(w.s().widget("画板A")->pos(), QPoint(0, 0));
  w.rt().setWidth("按钮A", -5);
  // The width of -5 is stored as 0, and the height keeps its 30.
  EXPECT_EQ(w.rt().width("按钮A"), 0);
  EXPECT_EQ(w.rt().height("按钮A"), 30);
}

TEST_F(Controls, RadiosExcludeOnlyWithinTheirGroup) {
  EXPECT_TRUE(w.rt().checked("单选A"));
  QTest::mouseClick(w.s().widget("单选C"), Qt::LeftButton);
  EXPECT_TRUE(w.rt().checked("单选C"));
  // 单选A starts checked and 单选C belongs to another group, so both are checked now. Clicking 单选B
  // next clears 单选A alone.
  EXPECT_TRUE(w.rt().checked("单选A"));
  QTest::mouseClick(w.s().widget("单选B"), Qt::LeftButton);
  EXPECT_TRUE(w.rt().checked("单选B"));
  EXPECT_FALSE(w.rt().checked("单选A"));
  EXPECT_TRUE(w.rt().checked("单选C"));
}

TEST_F(Controls, ClicksRunTheirHandlersOnlyOnEnabledControls) {
  QTest::mouseClick(w.s().widget("按钮A"), Qt::LeftButton);
  QTest::mouseClick(w.s().widget("按钮B"), Qt::LeftButton);
  QTest::mouseClick(w.s().widget("选择A"), Qt::LeftButton);
  // Three clicks give two events, because 按钮B is disabled.
  const std::vector<std::string> expected = {"created", "click 按钮A", "click 选择A"};
  EXPECT_EQ(seen().events, expected);
  // The check box's handler already sees the new state.
  EXPECT_TRUE(seen().checkedAtClick);
  EXPECT_TRUE(w.rt().checked("选择A"));
}

TEST_F(Controls, ALeftReleaseOverALabelReportsWhereAndWithWhichKeys) {
  QWidget* label = w.s().widget("标签A");
  QTest::mouseClick(label, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(7, 9));
  QTest::mouseClick(label, Qt::RightButton, {}, QPoint(7, 9));
  // Pressed over the label, released outside it: not a click on the label.
  QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
  // x = 200 lies outside the label, so this release must not be reported.
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(200, 5));
  QTest::mouseClick(label, Qt::LeftButton, Qt::AltModifier, QPoint(0, 0));
  // Of the four gestures the first and the last count; the right button and the release outside
  // leave no record.
  ASSERT_EQ(seen().releases.size(), 2u);
  EXPECT_EQ(seen().releases[0].x, 7);
  EXPECT_EQ(seen().releases[0].y, 9);
  // Held keys are combined as bits in one number.
  EXPECT_EQ(seen().releases[0].modifiers, layout::kMouseShift | layout::kMouseControl);
  EXPECT_EQ(seen().releases[1].modifiers, layout::kMouseAlt);
}

TEST_F(Controls, ClosingRunsDestroyingThenTheEndRoutineOnce) {
  w.s().close();
  // The second close must add no event; a repeated "destroying" or "atExit" would break the
  // comparison below.
  w.s().close();
  const std::vector<std::string> expected = {"created", "destroying", "atExit"};
  EXPECT_EQ(seen().events, expected);
  EXPECT_EQ(w.s().window(), nullptr);
  // The window is gone: operations are harmless and read as nothing.
  w.rt().setText("按钮A", "x");
  EXPECT_EQ(w.rt().text("按钮A"), "");
  EXPECT_EQ(w.rt().mainWindow(), 0u);
}

}  // namespace
}  // namespace sonavell::test
