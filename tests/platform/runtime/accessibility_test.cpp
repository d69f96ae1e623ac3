// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What Qt's accessibility layer tells a screen reader of a list and of an
// edit box built by the runtime: the list's current entry as its text, and a
// change of it as an event carrying the entries before and after; a readout
// in a disabled cell as read-only text that is not disabled, while an edit
// box that takes input stays an edit field. The end-to-end suite reads the
// same through the real AT-SPI bus. The events are heard only where Qt's
// bridge is on (runtime_accessibility_test).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/runtime/test_window.h"

namespace sonavell::test {
namespace {

struct TextChange {
  QObject* object;
  std::string removed, inserted;
};
std::vector<TextChange>* heardChanges = nullptr;

void hear(QAccessibleEvent* event) {
  if (!heardChanges || event->type() != QAccessible::TextUpdated) return;
  auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
  heardChanges->push_back(
      {event->object(), update->textRemoved().toStdString(), update->textInserted().toStdString()});
}

class Accessibility : public ::testing::Test {
 protected:
  Accessibility() {
    heardChanges = &changes;
    QAccessible::installUpdateHandler(hear);
  }
  ~Accessibility() override {
    QAccessible::installUpdateHandler(nullptr);
    heardChanges = nullptr;
  }
  QAccessibleInterface* heard(const char* control) {
    QWidget* widget = w.s().widget(control);
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  }
  std::string textOf(const char* control) {
    QAccessibleTextInterface* text = heard(control)->textInterface();
    return text ? text->text(0, text->characterCount()).toStdString() : "(no text)";
  }

  TestWindow w;
  std::vector<TextChange> changes;
};

TEST_F(Accessibility, AListReadsItsEntryAsItsTextAndTellsEachChangeWithBothEntries) {
  if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
    GTEST_SKIP() << "Qt tells a reader nothing while its bridge is off: run on the accessibility "
                    "services with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (runtime_accessibility_test)";
  // The bridge finds the accessibility bus once the event loop runs.
  ASSERT_TRUE(RuntimeSession::pumpUntil([] { return QAccessible::isActive(); }, 30000))
      << "Qt's bridge to screen readers never came on";
  QWidget* list = w.s().widget("列表A");
  ASSERT_NE(heard("列表A"), nullptr);
  EXPECT_EQ(heard("列表A")->role(), QAccessible::ComboBox);
  EXPECT_EQ(textOf("列表A"), "一");
  list->setFocus();
  const struct {
    const char* how;
    std::function<void()> change;
    const char* before;
    const char* after;
  } cases[] = {
      {"Down", [&] { QTest::keyClick(list, Qt::Key_Down); }, "一", "二"},
      {"End", [&] { QTest::keyClick(list, Qt::Key_End); }, "二", "三"},
      {"Down at the end", [&] { QTest::keyClick(list, Qt::Key_Down); }, nullptr, nullptr},
      {"by the handlers", [&] { w.rt().setSelectedIndex("列表A", 0); }, "三", "一"},
      {"to none", [&] { w.rt().setSelectedIndex("列表A", -1); }, "一", ""},
      {"from none", [&] { w.rt().setSelectedIndex("列表A", 1); }, "", "二"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    changes.clear();
    const std::string shown = textOf("列表A");
    c.change();
    if (!c.before) {
      EXPECT_TRUE(changes.empty()) << "a change was told where the entry stayed";
      EXPECT_EQ(textOf("列表A"), shown);
      continue;
    }
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].object, list);
    EXPECT_EQ(changes[0].removed, c.before);
    EXPECT_EQ(changes[0].inserted, c.after);
    EXPECT_EQ(textOf("列表A"), c.after);
  }
}

// What a reader asks for, offsets out of range included, gets a part of the
// entry and never more than it.
TEST_F(Accessibility, AListsTextAnswersAnyRangeWithinItsEntry) {
  w.rt().addEntry("列表B", "48000 Hz", 48000);
  w.rt().setSelectedIndex("列表B", 0);
  QAccessibleTextInterface* text = heard("列表B")->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 8);
  const struct {
    int start, end;
    const char* got;
  } cases[] = {{0, -1, "48000 Hz"}, {0, 8, "48000 Hz"}, {0, 100, "48000 Hz"}, {6, -1, "Hz"},
               {-3, 2, "48"},       {5, 2, ""},         {9, 12, ""},          {3, 3, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    EXPECT_EQ(text->text(c.start, c.end).toStdString(), c.got);
  }
  EXPECT_EQ(text->selectionCount(), 0);
}

TEST_F(Accessibility, AReadoutInADisabledCellIsReadOnlyTextAndAnEditThatTakesInputIsAField) {
  QAccessibleInterface* readout = heard("编辑A");
  ASSERT_NE(readout, nullptr);
  EXPECT_FALSE(readout->state().disabled) << "a readout is heard as disabled";
  EXPECT_TRUE(readout->state().readOnly);
  EXPECT_FALSE(readout->state().editable);
  EXPECT_EQ(readout->editableTextInterface(), nullptr);
  EXPECT_EQ(textOf("编辑A"), "读数");
  w.rt().setText("编辑A", "读数 2");
  EXPECT_EQ(textOf("编辑A"), "读数 2");
  EXPECT_EQ(readout->text(QAccessible::Name).toStdString(), "读数 2");

  QAccessibleInterface* field = heard("编辑B");
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->state().readOnly) << "an edit box the user can type in is heard as read-only";
  EXPECT_NE(field->editableTextInterface(), nullptr);
  EXPECT_EQ(textOf("编辑B"), "可写");
}

}  // namespace
}  // namespace sonavell::test
