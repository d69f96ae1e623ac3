// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader is told of each control of the real main window, as
// Qt's accessibility layer answers it (the end-to-end suite reads the same
// through the real AT-SPI bus): the role it plays and the name it speaks.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QWidget>

#include "app/windows/main_window.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/modal_driver.h"

namespace sonavell::test {
namespace {

namespace main_window = app::main_window;

class AccessibleNames : public MainWindowTest {
 protected:
  QAccessibleInterface* heard(const char* control) {
    QWidget* w = session().widget<QWidget>(control);
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
  }
};

TEST_F(AccessibleNames, EveryControlHasTheRoleAndNameAReaderSpeaks) {
  const struct {
    const char* control;
    QAccessible::Role role;
    const char* name;
  } cases[] = {
      {main_window::kSpectrumCanvas, QAccessible::Canvas, "频谱图"},
      {main_window::kIndicatorLabel, QAccessible::StaticText, "等待录音中"},
      {"标签1", QAccessible::StaticText, "录音设备："},  // the device list's caption
      {main_window::kDeviceList, QAccessible::ComboBox, "录音设备："},
      {main_window::kRateList, QAccessible::ComboBox, "录音质量："},
      {main_window::kFormatList, QAccessible::ComboBox, "输出位率："},
      {main_window::kMonitorCheck, QAccessible::CheckBox, "实时回放录音"},
      {main_window::kHelpLink, QAccessible::Link, "如何录制电脑声音？"},
      {main_window::kWaveformRadio, QAccessible::RadioButton, "波浪频谱图"},
      {main_window::kBarsRadio, QAccessible::RadioButton, "柱形频谱图"},
      {main_window::kRecordButton, QAccessible::Button, "开始录音"},
      {main_window::kSaveButton, QAccessible::Button, "保存录音"},
      {main_window::kStatusStrip, QAccessible::Canvas, "状态栏"},
      {"外形框2", QAccessible::Grouping, "录制时间"},  // the elapsed box's frame
      {main_window::kStatusBox, QAccessible::EditableText, "停止中"},
      {main_window::kTakeSizeBox, QAccessible::EditableText, "文件大小 0 字节"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    QAccessibleInterface* a = heard(c.control);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), c.role);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name);
  }
  EXPECT_FALSE(heard(main_window::kSpectrumCanvas)->text(QAccessible::Description).isEmpty());
  // A list's value is still the entry it shows.
  EXPECT_EQ(heard(main_window::kRateList)->text(QAccessible::Value).toStdString(),
            "22050 Hz (FM调频广播音质)");
  EXPECT_EQ(heard(main_window::kRateList)->childCount(), 1);
}

TEST_F(AccessibleNames, AReadoutIsHeardByWhatItShowsAsItChanges) {
  click(main_window::kRecordButton);
  EXPECT_EQ(heard(main_window::kStatusBox)->text(QAccessible::Name).toStdString(), "录制中");
  ui().setText(main_window::kElapsedBox, "录制时间 00:01:05");
  EXPECT_EQ(heard(main_window::kElapsedBox)->text(QAccessible::Name).toStdString(),
            "录制时间 00:01:05");
  click(main_window::kRecordButton);
  EXPECT_EQ(heard(main_window::kStatusBox)->text(QAccessible::Name).toStdString(), "停止中");
}

// The radio buttons stay one group when they read as radio buttons.
TEST_F(AccessibleNames, TheRadioButtonsExcludeEachOther) {
  click(main_window::kBarsRadio);
  EXPECT_TRUE(ui().checked(main_window::kBarsRadio));
  EXPECT_FALSE(ui().checked(main_window::kWaveformRadio));
  click(main_window::kBarsRadio);  // a click on the selected one keeps it selected
  EXPECT_TRUE(ui().checked(main_window::kBarsRadio));
  click(main_window::kWaveformRadio);
  EXPECT_TRUE(ui().checked(main_window::kWaveformRadio));
  EXPECT_FALSE(ui().checked(main_window::kBarsRadio));
}

// Pressing the link from a reader opens the help window as a click does,
// after the reader's call has returned.
TEST_F(AccessibleNames, TheLinksPressOpensTheHelpWindow) {
  QAccessibleActionInterface* action = heard(main_window::kHelpLink)->actionInterface();
  ASSERT_NE(action, nullptr);
  ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
  struct Picture {
    QAccessible::Role role;
    std::string name, description;
  };
  std::string title;
  std::vector<Picture> pictures;
  ModalDriver driver([&](QWidget* help) {
    title = help->windowTitle().toStdString();
    for (const char* name : {"图片框1", "图片框2"}) {
      auto* picture = help->findChild<QWidget*>(name);
      if (!picture) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(picture);
      pictures.push_back({a->role(), a->text(QAccessible::Name).toStdString(),
                          a->text(QAccessible::Description).toStdString()});
    }
    help->close();
  });
  action->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(title.empty()) << "the help window opened inside the reader's call";
  EXPECT_TRUE(RuntimeSession::pumpUntil([&] { return !title.empty(); }, 10000)) << "no help window";
  EXPECT_FALSE(driver.timedOut());
  EXPECT_EQ(title, "如何录制电脑声音");
  ASSERT_EQ(pictures.size(), 2u);
  for (const auto& p : pictures) {
    EXPECT_EQ(p.role, QAccessible::Graphic);
    EXPECT_FALSE(p.name.empty());
    EXPECT_FALSE(p.description.empty());
  }
}

}  // namespace
}  // namespace sonavell::test
