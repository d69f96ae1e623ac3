// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The recording tick and the indicator tick over the real main window: the
// readouts, the silence test with its grace, the spectrum frames, and the
// indicator label's blinking.
#include <QTimer>

#include "app/handlers.h"
#include "platform/qt/canvas_widget.h"
#include "tests/app/main_window_fixture.h"
#include "app/windows/main_window.h"

// The main window's controls, by their roles.
namespace main_window = sonavell::app::main_window;

namespace sonavell::test {
namespace {

constexpr int64_t kFftFlag = int64_t(BASS_DATA_FFT2048);

class StatusTick : public MainWindowTest {
 public:
  using MainWindowTest::block;
  using MainWindowTest::click;
  using MainWindowTest::deliver;
  using MainWindowTest::ui;

  // A running recording whose ticks the test makes itself, one at a time.
  void startRecording() {
    click(main_window::kRecordButton);
    ui().setInterval(main_window::kRecordingTimer, 0);
    handle = scripted::recordHandle();
  }

  // Ticks once; true when it drew a spectrum frame.
  bool tick() {
    const size_t before = scripted::callsNamed("BASS_ChannelGetData").size();
    app::onRecordingTick();
    return scripted::callsNamed("BASS_ChannelGetData").size() > before;
  }

  // The indicator's ticks made by the test, one at a time, after checking
  // that its real timer runs at 700 ms and stopping it; the label's
  // visibility changes over `n` ticks.
  int blinksOver(int n) {
    auto* timer = session().window()->findChild<QTimer*>(main_window::kIndicatorTimer);
    EXPECT_TRUE(timer != nullptr && timer->isActive() && timer->interval() == 700)
        << "the indicator timer";
    ui().setInterval(main_window::kIndicatorTimer, 0);
    int changes = 0;
    bool shown = ui().visible(main_window::kIndicatorLabel);
    for (int i = 0; i < n; ++i) {
      app::onIndicatorTick();
      if (ui().visible(main_window::kIndicatorLabel) != shown) {
        shown = !shown;
        ++changes;
      }
    }
    ui().setInterval(main_window::kIndicatorTimer, 700);
    return changes;
  }

  DWORD handle = 0;
};

TEST_F(StatusTick, OnlyTheLeftLevelDecidesWhetherATickIsSilent) {
  const struct {
    DWORD level;
    bool silent;
  } cases[] = {
      {499, true},
      {500, false},
      {32768, false},
      {0x7FFF0000 | 10, true},    // loud right, silent left
      {0x00000000 | 600, false},  // loud left, silent right
      {0xFFFFFFFF, true},         // the library's error value
      {0, true},
  };
  startRecording();
  for (const auto& c : cases) {
    values::silentTicks = 40;  // the next silent tick is the first without a frame
    values::spectrumActive = 1;
    scripted::setLevel(handle, c.level);
    EXPECT_EQ(tick(), !c.silent) << c.level;
    EXPECT_EQ(values::spectrumActive, c.silent ? 0 : 1) << c.level;
    EXPECT_EQ(values::silentTicks, c.silent ? 41 : 0) << c.level;
  }
}

TEST_F(StatusTick, FortySilentTicksStillDrawAndTheFortyFirstHandsTheCanvasOver) {
  startRecording();
  scripted::setLevel(handle, 100);
  for (int i = 1; i <= 40; ++i) ASSERT_TRUE(tick()) << "silent tick " << i;
  EXPECT_EQ(values::spectrumActive, 1);
  EXPECT_FALSE(tick());
  EXPECT_EQ(values::spectrumActive, 0);
  EXPECT_FALSE(tick());
  scripted::setLevel(handle, 9000);
  EXPECT_TRUE(tick());  // one tick with signal takes the canvas back
  EXPECT_EQ(values::spectrumActive, 1);
  scripted::setLevel(handle, 100);
  EXPECT_TRUE(tick());  // and the grace starts over
}

TEST_F(StatusTick, TheFrameIsDrawnFromTheCaptureInTheSelectedStyle) {
  startRecording();
  scripted::setLevel(handle, 9000);
  tick();
  auto data = scripted::callsNamed("BASS_ChannelGetData");
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(data.back().args[0], int64_t(handle));
  EXPECT_NE(data.back().args[2], kFftFlag);  // the waveform, selected at start
  click(main_window::kBarsRadio);
  tick();
  data = scripted::callsNamed("BASS_ChannelGetData");
  EXPECT_EQ(data.back().args[2], kFftFlag);  // the bars
}

TEST_F(StatusTick, TheElapsedTimeIsTheCapturePositionCutToWholeSeconds) {
  startRecording();
  const struct {
    QWORD bytes;  // at 22050 Hz, 16-bit stereo: 88200 bytes a second
    const char* text;
  } cases[] = {
      {0, "录制时间 00:00:00"},
      {881911, "录制时间 00:00:09"},  // 9.999 s
      {882000, "录制时间 00:00:10"},
      {88200 * 3661, "录制时间 01:01:01"},
  };
  for (const auto& c : cases) {
    scripted::setPosition(handle, c.bytes);
    tick();
    EXPECT_EQ(ui().text(main_window::kElapsedBox), c.text) << c.bytes;
  }
}

TEST_F(StatusTick, AStaleHandleReadsAsSilenceAtZero) {
  click(main_window::kRecordButton);
  values::captureHandle = 9999;  // nothing the library knows
  ui().setInterval(main_window::kRecordingTimer, 0);
  values::silentTicks = 40;
  values::spectrumActive = 1;
  EXPECT_FALSE(tick());
  EXPECT_EQ(ui().text(main_window::kElapsedBox), "录制时间 00:00:00");
  EXPECT_EQ(values::spectrumActive, 0);
}

TEST_F(StatusTick, TheSizesRefreshOnceEveryTwentyFiveTicks) {
  startRecording();
  deliver(block(17640));
  for (int i = 1; i <= 4; ++i) tick();
  EXPECT_EQ(ui().text(main_window::kBlockSizeBox), "每帧大小 0 字节");
  EXPECT_EQ(ui().text(main_window::kTakeSizeBox), "文件大小 0 字节");
  tick();  // the counter reaches 5
  EXPECT_EQ(ui().text(main_window::kBlockSizeBox), "每帧大小 17.2 KB");
  EXPECT_EQ(ui().text(main_window::kTakeSizeBox), "文件大小 17.2 KB");  // raw bytes, no header yet

  deliver(block(8820));
  for (int i = 6; i <= 29; ++i) tick();
  EXPECT_EQ(ui().text(main_window::kBlockSizeBox), "每帧大小 17.2 KB");
  tick();  // 25 ticks later
  EXPECT_EQ(ui().text(main_window::kBlockSizeBox), "每帧大小 8.61 KB");
  EXPECT_EQ(ui().text(main_window::kTakeSizeBox), "文件大小 25.8 KB");
}

TEST_F(StatusTick, TheCountersCarryOverIntoTheNextRecording) {
  startRecording();
  for (int i = 0; i < 3; ++i) tick();
  click(main_window::kRecordButton);
  startRecording();
  deliver(block(1024));
  tick();
  tick();  // the fifth tick of the cycle, the second of this recording
  EXPECT_EQ(ui().text(main_window::kBlockSizeBox), "每帧大小 1.00 KB");
}

TEST_F(StatusTick, TheIndicatorClearsTheCanvasOnlyWhileTheFlagIsZero) {
  auto* canvas = session().widget<qt::CanvasWidget>(main_window::kSpectrumCanvas);
  ASSERT_NE(canvas, nullptr);
  startRecording();
  scripted::setLevel(handle, 9000);
  tick();
  ASSERT_TRUE(canvas->hasDirect());  // a spectrum frame is on the canvas
  const bool shown = ui().visible(main_window::kIndicatorLabel);
  app::onIndicatorTick();
  EXPECT_TRUE(canvas->hasDirect());
  EXPECT_EQ(ui().visible(main_window::kIndicatorLabel), shown);

  values::spectrumActive = 0;
  app::onIndicatorTick();
  EXPECT_FALSE(canvas->hasDirect());
  EXPECT_EQ(ui().visible(main_window::kIndicatorLabel), !shown);
  app::onIndicatorTick();
  EXPECT_EQ(ui().visible(main_window::kIndicatorLabel), shown);
}

TEST_F(StatusTick, PauseResumeAndStopRemoveTheLastFrame) {
  auto* canvas = session().widget<qt::CanvasWidget>(main_window::kSpectrumCanvas);
  ASSERT_NE(canvas, nullptr);
  startRecording();
  scripted::setLevel(handle, 9000);
  for (const char* button : {main_window::kPauseButton, main_window::kPauseButton, main_window::kRecordButton}) {
    tick();
    ASSERT_TRUE(canvas->hasDirect());
    click(button);
    EXPECT_FALSE(canvas->hasDirect()) << button;
    ui().setInterval(main_window::kRecordingTimer, 0);
  }
}

TEST_F(StatusTick, TheIndicatorBlinksEverySevenHundredMillisecondsWhileIdle) {
  EXPECT_EQ(blinksOver(3), 3);
  EXPECT_EQ(ui().text(main_window::kIndicatorLabel), "等待录音中");
}

TEST_F(StatusTick, TheIndicatorBlinksWhilePausedAndStopsWhileTheSpectrumDraws) {
  startRecording();
  scripted::setLevel(handle, 0x40004000);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tick());
    EXPECT_EQ(blinksOver(1), 0) << "the flag stays 1: the canvas is the spectrum's";
  }
  click(main_window::kPauseButton);
  EXPECT_EQ(blinksOver(3), 3);
  EXPECT_EQ(ui().text(main_window::kIndicatorLabel), "未检测到声音信号");
}

// Whatever gives the canvas back to a live picture takes the warning off it,
// however the blinking left the label: a "no signal" over a signal drawn, or
// a "waiting" over a preview, would be plainly wrong.
TEST_F(StatusTick, TheLabelGoesWheneverTheSpectrumTakesTheCanvasBack) {
  const struct {
    const char* name;
    void (*toIndicator)(StatusTick&);  // leaves the flag at 0
    void (*backToSpectrum)(StatusTick&);
    const char* caption;
  } cases[] = {
      {"signal after silence",
       [](StatusTick& t) {
         t.startRecording();
         scripted::setLevel(t.handle, 100);
         for (int i = 0; i <= 40; ++i) t.tick();
       },
       [](StatusTick& t) {
         scripted::setLevel(t.handle, 9000);
         EXPECT_TRUE(t.tick());
       },
       "未检测到声音信号"},
      {"resume",
       [](StatusTick& t) {
         t.startRecording();
         t.click(main_window::kPauseButton);
       },
       [](StatusTick& t) {
         t.click(main_window::kPauseButton);
         t.ui().setInterval(main_window::kRecordingTimer, 0);
       },
       "未检测到声音信号"},
      {"preview start",
       [](StatusTick& t) {
         t.startRecording();
         t.deliver(t.block(4000));
         t.click(main_window::kRecordButton);
       },
       [](StatusTick& t) {
         t.click(main_window::kPreviewButton);
         t.ui().setInterval(main_window::kPreviewTimer, 0);
       },
       "等待录音中"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.toIndicator(*this);
    ASSERT_EQ(values::spectrumActive, 0);
    if (!ui().visible(main_window::kIndicatorLabel)) blinksOver(1);
    ASSERT_TRUE(ui().visible(main_window::kIndicatorLabel));
    EXPECT_EQ(ui().text(main_window::kIndicatorLabel), c.caption);

    c.backToSpectrum(*this);
    EXPECT_EQ(values::spectrumActive, 1);
    EXPECT_FALSE(ui().visible(main_window::kIndicatorLabel));
    EXPECT_EQ(blinksOver(3), 0);
    EXPECT_FALSE(ui().visible(main_window::kIndicatorLabel));
    // Back to idle for the next case.
    if (ui().text(main_window::kPreviewButton) == "停止试听") click(main_window::kPreviewButton);
    if (ui().text(main_window::kRecordButton) == "停止录音") click(main_window::kRecordButton);
  }
}

TEST_F(StatusTick, ALongSilenceHandsTheCanvasToTheBlinkingIndicator) {
  click(main_window::kRecordButton);  // the real 30 ms timer, with a silent input
  ASSERT_TRUE(RuntimeSession::pumpUntil([] { return values::spectrumActive == 0; }, 20000));
  // And the real indicator timer blinks from then on.
  const bool shown = ui().visible(main_window::kIndicatorLabel);
  EXPECT_TRUE(RuntimeSession::pumpUntil([&] { return ui().visible(main_window::kIndicatorLabel) != shown; }, 10000));
}

}  // namespace
}  // namespace sonavell::test
