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
#include "app/windows/main_window.h"

// The main window's controls, by their roles.
namespace main_window = sonavell::app::main_window;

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
    EXPECT_EQ(ui().text(main_window::kRecordButton), s.recordCaption);
    EXPECT_EQ(ui().enabled(main_window::kRecordButton), s.recordEnabled);
    EXPECT_EQ(ui().text(main_window::kPauseButton), s.pauseCaption);
    EXPECT_EQ(ui().enabled(main_window::kPauseButton), s.pauseEnabled);
    for (const char* list : {main_window::kDeviceList, main_window::kRateList, main_window::kFormatList})
      EXPECT_EQ(ui().enabled(list), s.listsEnabled) << list;
    EXPECT_EQ(ui().enabled(main_window::kPreviewButton), s.takeButtonsEnabled);
    EXPECT_EQ(ui().enabled(main_window::kSaveButton), s.takeButtonsEnabled);
    EXPECT_EQ(ui().text(main_window::kStatusBox), s.status);
    EXPECT_EQ(ui().text(main_window::kIndicatorLabel), s.indicator);
    EXPECT_EQ(values::spectrumActive, s.flag);
    // The monitor box and the style buttons stay usable in every state.
    for (const char* c : {main_window::kMonitorCheck, main_window::kWaveformRadio, main_window::kBarsRadio}) EXPECT_TRUE(ui().enabled(c)) << c;
    // A loud input keeps the flag as the state set it while the timer runs.
    scripted::setLevel(scripted::recordHandle(), 0x40004000);
    // The recording timer's trace: running at its 30 ms, its ticks read the
    // level; stopped, nothing reads it.
    auto* timer = session().window()->findChild<QTimer*>(main_window::kRecordingTimer);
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
  click(main_window::kRecordButton);
  EXPECT_FALSE(ui().visible(main_window::kIndicatorLabel));  // hidden as the recording starts
  expectState(kRecording);
  deliver(block(17640, 0));

  click(main_window::kPauseButton);
  expectState(kPaused);
  EXPECT_EQ(ui().text(main_window::kTakeSizeBox), "文件大小 17.2 KB");  // the raw bytes so far

  click(main_window::kPauseButton);
  expectState(kRecording);
  deliver(block(17640, 17640));  // the same take goes on
  EXPECT_EQ(recorder::take::length(), 35280u);

  click(main_window::kRecordButton);
  expectState(kIdleWithTake);
  EXPECT_EQ(recorder::take::length(), 35324u);
  EXPECT_EQ(ui().text(main_window::kTakeSizeBox), "文件大小 34.4 KB");  // with the 44 header bytes
}

TEST_F(Controller, StoppingBeforeAnyBlockLeavesNoTake) {
  ui().setText(main_window::kTakeSizeBox, "文件大小 1.00 KB");
  click(main_window::kRecordButton);
  click(main_window::kRecordButton);
  expectState(kIdleWithoutTake);
  EXPECT_EQ(recorder::take::length(), 0u);
  EXPECT_EQ(ui().text(main_window::kTakeSizeBox), "文件大小 1.00 KB");  // keeps its text
}

TEST_F(Controller, StartPauseStopCompletesTheTake) {
  click(main_window::kRecordButton);
  deliver(block(8820));
  click(main_window::kPauseButton);
  click(main_window::kRecordButton);
  expectState(kIdleWithTake);
  EXPECT_EQ(recorder::take::length(), 8864u);
  EXPECT_FALSE(scripted::recordPaused());
  EXPECT_EQ(scripted::recordHandle(), 0u);  // the device is closed
}

TEST_F(Controller, ANewRecordingDiscardsTheCompletedTakeAtOnce) {
  click(main_window::kRecordButton);
  deliver(block(4000));
  click(main_window::kRecordButton);
  expectState(kIdleWithTake);

  click(main_window::kRecordButton);
  expectState(kRecording);
  EXPECT_EQ(recorder::take::length(), 0u);
  click(main_window::kRecordButton);  // nothing captured this time
  expectState(kIdleWithoutTake);

  click(main_window::kRecordButton);
  const auto fresh = block(2000, 9);
  deliver(fresh);
  click(main_window::kRecordButton);
  expectState(kIdleWithTake);
  ASSERT_EQ(recorder::take::length(), 2044u);
  EXPECT_EQ(std::vector<uint8_t>(recorder::take::data() + 44, recorder::take::data() + 2044), fresh);
}

// After a short take follows a long one, the long one's memory goes back to
// the system on the window thread once the stop is done, while the window
// goes on as usual.
TEST_F(Controller, AfterAStopTheWindowThreadGivesBackWhatALongerEarlierTakeHeld) {
  constexpr size_t kMiB = size_t{1} << 20;
  click(main_window::kRecordButton);
  ASSERT_TRUE(deliver(block(uint32_t(24 * kMiB))));
  click(main_window::kRecordButton);
  click(main_window::kRecordButton);
  const auto fresh = block(4000, 3);
  ASSERT_TRUE(deliver(fresh));
  click(main_window::kRecordButton);
  RuntimeSession::pump(100);
  expectState(kIdleWithTake);
  ASSERT_EQ(recorder::take::length(), 4044u);
  EXPECT_EQ(std::vector<uint8_t>(recorder::take::data() + 44, recorder::take::data() + 4044), fresh);

  // Past the large page the short take ends in, none of the long one is held.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(22 * kMiB / page);
  ASSERT_EQ(0, mincore(const_cast<uint8_t*>(recorder::take::data()) + 2 * kMiB, 22 * kMiB, resident.data()));
  EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }),
            0);
}

TEST_F(Controller, TheMonitorAndStyleButtonsWorkWhileTheListsAreLocked) {
  click(main_window::kRecordButton);
  click(main_window::kBarsRadio);
  EXPECT_TRUE(ui().checked(main_window::kBarsRadio));
  EXPECT_FALSE(ui().checked(main_window::kWaveformRadio));
  click(main_window::kMonitorCheck);
  EXPECT_TRUE(ui().checked(main_window::kMonitorCheck));
  EXPECT_TRUE(scripted::streamAlive(values::monitorStream));
  click(main_window::kPauseButton);
  click(main_window::kWaveformRadio);
  EXPECT_TRUE(ui().checked(main_window::kWaveformRadio));
  click(main_window::kMonitorCheck);
  EXPECT_FALSE(scripted::streamAlive(values::monitorStream));
  expectState(kPaused);
}

}  // namespace
}  // namespace sonavell::test
