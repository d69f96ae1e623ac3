// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The record and pause buttons through the real runtime: every state of the
// recorder with every control it touches, and every transition between them.
#include <sys/mman.h>
#include <unistd.h>

#include <QRadioButton>
#include <QTimer>
#include <algorithm>

#include "tests/app/main_window_fixture.h"

namespace sonavell::test {
namespace {

struct State {
  const char* name;
  const char* recordCaption;
  bool recordEnabled;
  const char* pauseCaption;
  bool pauseEnabled;
  bool listsEnabled;
  bool takeButtonsEnabled;  // preview and save
  const char* status;
  const char* indicator;
  bool timerRuns;
  int32_t flag;
};

const State kIdleWithoutTake{
    "idle without take", "开始录音", true, "暂停录音", false, true, false, "停止中",
    "等待录音中",        false,      0};
const State kRecording{"recording", "停止录音",         true, "暂停录音", true, false, false,
                       "录制中",    "未检测到声音信号", true, 1};
const State kPaused{"paused", "停止录音",         true,  "继续录音", true, false, false,
                    "暂停中", "未检测到声音信号", false, 0};
const State kIdleWithTake{"idle with take", "开始录音",   true,  "暂停录音", false, true, true,
                          "停止中",         "等待录音中", false, 0};

class Controller : public MainWindowTest {
 protected:
  size_t levelReads() { return scripted::callsNamed("BASS_ChannelGetLevel").size(); }

  void expectState(const State& s) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(ui().text("按钮1"), s.recordCaption);
    EXPECT_EQ(ui().enabled("按钮1"), s.recordEnabled);
    EXPECT_EQ(ui().text("按钮4"), s.pauseCaption);
    EXPECT_EQ(ui().enabled("按钮4"), s.pauseEnabled);
    for (const char* list : {"组合框1", "组合框2", "组合框3"})
      EXPECT_EQ(ui().enabled(list), s.listsEnabled) << list;
    EXPECT_EQ(ui().enabled("按钮2"), s.takeButtonsEnabled);
    EXPECT_EQ(ui().enabled("按钮3"), s.takeButtonsEnabled);
    EXPECT_EQ(ui().text("编辑框1"), s.status);
    EXPECT_EQ(ui().text("标签4"), s.indicator);
    EXPECT_EQ(values::spectrumActive, s.flag);
    // The monitor box and the style buttons stay usable in every state.
    for (const char* c : {"选择框1", "单选框1", "单选框2"}) EXPECT_TRUE(ui().enabled(c)) << c;
    // A loud input keeps the flag as the state set it while the timer runs.
    scripted::setLevel(scripted::recordHandle(), 0x40004000);
    // The recording timer's trace: running at its 30 ms, its ticks read the
    // level; stopped, nothing reads it.
    auto* timer = session().window()->findChild<QTimer*>("时钟1");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->isActive(), s.timerRuns);
    const size_t before = levelReads();
    if (s.timerRuns) {
      EXPECT_EQ(timer->interval(), 30);
      EXPECT_TRUE(RuntimeSession::pumpUntil([&] { return levelReads() >= before + 3; }, 10000))
          << "no ticks";
    } else {
      RuntimeSession::pump(200);
      EXPECT_EQ(levelReads(), before);
    }
  }
};

TEST_F(Controller, AWholeTakeWalksThroughEveryState) {
  expectState(kIdleWithoutTake);
  click("按钮1");
  EXPECT_FALSE(ui().visible("标签4"));  // hidden as the recording starts
  expectState(kRecording);
  deliver(block(17640, 0));

  click("按钮4");
  expectState(kPaused);
  EXPECT_EQ(ui().text("编辑框4"), "文件大小 17.2 KB");  // the raw bytes so far

  click("按钮4");
  expectState(kRecording);
  deliver(block(17640, 17640));  // the same take goes on
  EXPECT_EQ(recorder::take::length(), 35280u);

  click("按钮1");
  expectState(kIdleWithTake);
  EXPECT_EQ(recorder::take::length(), 35324u);
  EXPECT_EQ(ui().text("编辑框4"), "文件大小 34.4 KB");  // with the 44 header bytes
}

TEST_F(Controller, StoppingBeforeAnyBlockLeavesNoTake) {
  ui().setText("编辑框4", "文件大小 1.00 KB");
  click("按钮1");
  click("按钮1");
  expectState(kIdleWithoutTake);
  EXPECT_EQ(recorder::take::length(), 0u);
  EXPECT_EQ(ui().text("编辑框4"), "文件大小 1.00 KB");  // keeps its text
}

TEST_F(Controller, StartPauseStopCompletesTheTake) {
  click("按钮1");
  deliver(block(8820));
  click("按钮4");
  click("按钮1");
  expectState(kIdleWithTake);
  EXPECT_EQ(recorder::take::length(), 8864u);
  EXPECT_FALSE(scripted::recordPaused());
  EXPECT_EQ(scripted::recordHandle(), 0u);  // the device is closed
}

TEST_F(Controller, ANewRecordingDiscardsTheCompletedTakeAtOnce) {
  click("按钮1");
  deliver(block(4000));
  click("按钮1");
  expectState(kIdleWithTake);

  click("按钮1");
  expectState(kRecording);
  EXPECT_EQ(recorder::take::length(), 0u);
  click("按钮1");  // nothing captured this time
  expectState(kIdleWithoutTake);

  click("按钮1");
  const auto fresh = block(2000, 9);
  deliver(fresh);
  click("按钮1");
  expectState(kIdleWithTake);
  ASSERT_EQ(recorder::take::length(), 2044u);
  EXPECT_EQ(std::vector<uint8_t>(recorder::take::data() + 44, recorder::take::data() + 2044),
            fresh);
}

// After a short take follows a long one, the long one's memory goes back to
// the system on the window thread once the stop is done, while the window
// goes on as usual.
TEST_F(Controller, AfterAStopTheWindowThreadGivesBackWhatALongerEarlierTakeHeld) {
  constexpr size_t kMiB = size_t{1} << 20;
  click("按钮1");
  ASSERT_TRUE(deliver(block(uint32_t(24 * kMiB))));
  click("按钮1");
  click("按钮1");
  const auto fresh = block(4000, 3);
  ASSERT_TRUE(deliver(fresh));
  click("按钮1");
  RuntimeSession::pump(100);
  expectState(kIdleWithTake);
  ASSERT_EQ(recorder::take::length(), 4044u);
  EXPECT_EQ(std::vector<uint8_t>(recorder::take::data() + 44, recorder::take::data() + 4044),
            fresh);

  // Past the large page the short take ends in, none of the long one is held.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(22 * kMiB / page);
  ASSERT_EQ(0, mincore(const_cast<uint8_t*>(recorder::take::data()) + 2 * kMiB, 22 * kMiB,
                       resident.data()));
  EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }),
            0);
}

TEST_F(Controller, TheMonitorAndStyleButtonsWorkWhileTheListsAreLocked) {
  click("按钮1");
  click("单选框2");
  EXPECT_TRUE(ui().checked("单选框2"));
  EXPECT_FALSE(ui().checked("单选框1"));
  click("选择框1");
  EXPECT_TRUE(ui().checked("选择框1"));
  EXPECT_TRUE(scripted::streamAlive(values::monitorStream));
  click("按钮4");
  click("单选框1");
  EXPECT_TRUE(ui().checked("单选框1"));
  click("选择框1");
  EXPECT_FALSE(scripted::streamAlive(values::monitorStream));
  expectState(kPaused);
}

}  // namespace
}  // namespace sonavell::test
