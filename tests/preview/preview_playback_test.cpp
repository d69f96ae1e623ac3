// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The preview on the real audio library: a memory stream over the take,
// played at the pace of real time through SDL's disk driver, or (built with
// SONAVELL_PREVIEW_ON_PULSE) through a real PulseAudio server, with the window
// runtime's real timers and posted calls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/image.h"
#include "platform/audio.h"
#include "tests/support/own_server.h"
#include "tests/support/runtime_session.h"
#include "tests/support/take_maker.h"
#include "values/values.h"
#include "app/windows/main_window.h"

// The main window's controls, by their roles.
namespace main_window = sonavell::app::main_window;

namespace fs = std::filesystem;
using sonavell::test::RuntimeSession;
using sonavell::test::TakeRecipe;
namespace values = sonavell::values;

namespace {

constexpr const char* kParkedTime = "录制时间 00:00:07";

// Spectrum frames as the canvas shows them. Bars stand in columns 18j + 1 to
// 18j + 17, so columns 0, 18, 36, ... stay dark; a waveform's trace crosses
// every column.
bool litColumn(const QImage& image, int x) {
  for (int y = 0; y < image.height(); ++y)
    if ((image.pixel(x, y) & 0xffffff) != 0) return true;
  return false;
}
bool showsWaveform(const QImage& image) {
  for (int x = 0; x < image.width(); ++x)
    if (!litColumn(image, x)) return false;
  return true;
}
bool showsBars(const QImage& image) {
  bool anyBar = false;
  for (int x = 0; x < image.width(); ++x) {
    if (x % 18 == 0 && litColumn(image, x)) return false;
    anyBar = anyBar || litColumn(image, x);
  }
  return anyBar;
}

class PreviewPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("sonavell-playback-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    // Read when the library opens the output.
#ifdef SONAVELL_PREVIEW_ON_PULSE
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
#else
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (folder_ / "output.raw").c_str(), 1);
    ::unsetenv("SDL_DISKAUDIODELAY");  // real time
#endif
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  void SetUp() override {
#ifdef SONAVELL_PREVIEW_ON_PULSE
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no sound server: PULSE_SERVER is not set";
#endif
    values::reset();
    session_ = std::make_unique<RuntimeSession>(*sonavell_image());
    rt().setEnabled(main_window::kPreviewButton, true);
    rt().setEnabled(main_window::kSaveButton, true);
  }
  void TearDown() override { session_.reset(); }

  sonavell::Runtime& rt() { return session_->runtime(); }
  void click(const char* control) {
    QTest::mouseClick(session_->widget<QAbstractButton>(control), Qt::LeftButton);
  }
  bool playing() { return rt().text(main_window::kPreviewButton) == "停止试听"; }
  QImage canvas() { return session_->widget(main_window::kSpectrumCanvas)->grab().toImage(); }

  // Starts a preview and waits for its first tick; returns what it showed.
  std::string startAndReadFirstTick() {
    rt().setText(main_window::kElapsedBox, kParkedTime);
    click(main_window::kPreviewButton);
    RuntimeSession::pumpUntil([&] { return rt().text(main_window::kElapsedBox) != kParkedTime; }, 1000);
    return rt().text(main_window::kElapsedBox);
  }

  void expectStoppedAsByTheButton(DWORD stream) {
    EXPECT_EQ(rt().text(main_window::kPreviewButton), "试听录音");
    EXPECT_EQ(rt().text(main_window::kStatusBox), "停止中");
    EXPECT_EQ(rt().text(main_window::kElapsedBox), kParkedTime);
    EXPECT_TRUE(rt().enabled(main_window::kRecordButton));
    EXPECT_EQ(values::spectrumActive, 0);
    EXPECT_EQ(values::previewStream.load(), 0u);
    EXPECT_FALSE(session_->window()->findChild<QTimer*>(main_window::kPreviewTimer)->isActive());
    EXPECT_EQ(BASS_ChannelGetLength(stream, BASS_POS_BYTE), QWORD(-1))
        << "the stream was not freed";
  }

  static inline fs::path folder_;
  std::unique_ptr<RuntimeSession> session_;
};

TEST_F(PreviewPlayback, TimeLeftStartsAtTheWholeTakeAndASecondPreviewStartsOver) {
  // The time left reads 12 s for the first 0.95 s of playback: the first
  // tick of a preview reads it even on a busy machine.
  sonavell::test::makeTake({22050, 16, 12.95});
  EXPECT_EQ(startAndReadFirstTick(), "剩余时间 00:00:12");
  // A second of real playback later the time left has gone down.
  EXPECT_TRUE(
      RuntimeSession::pumpUntil([&] { return rt().text(main_window::kElapsedBox) == "剩余时间 00:00:11"; }, 3000));
  const DWORD first = values::previewStream.load();
  click(main_window::kPreviewButton);  // in the middle
  expectStoppedAsByTheButton(first);

  EXPECT_EQ(startAndReadFirstTick(), "剩余时间 00:00:12")
      << "the second preview did not start over";
  EXPECT_NE(values::previewStream.load(), first);
  const DWORD second = values::previewStream.load();
  click(main_window::kPreviewButton);
  expectStoppedAsByTheButton(second);
}

TEST_F(PreviewPlayback, EndOfTheTakeStopsThePreviewByItself) {
  const TakeRecipe takes[] = {{8000, 8, 0.3}, {22050, 16, 0.3}, {48000, 32, 0.3}};
  for (const auto& recipe : takes) {
    SCOPED_TRACE(recipe.sampleRate);
    sonavell::test::makeTake(recipe);
    startAndReadFirstTick();
    const DWORD stream = values::previewStream.load();
    ASSERT_TRUE(playing());
    ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return !playing(); }, 5000))
        << "the end did not stop it";
    expectStoppedAsByTheButton(stream);
    RuntimeSession::pump(100);  // nothing further arrives for that stream
    EXPECT_FALSE(playing());
  }
  // The canvas is the indicator's again: "等待录音中" blinks.
  EXPECT_EQ(rt().text(main_window::kIndicatorLabel), "等待录音中");
  const bool shown = rt().visible(main_window::kIndicatorLabel);
  EXPECT_TRUE(RuntimeSession::pumpUntil([&] { return rt().visible(main_window::kIndicatorLabel) != shown; }, 5000));
}

TEST_F(PreviewPlayback, StyleSwitchedDuringAPreviewChangesTheNextFrame) {
  sonavell::test::makeTake({22050, 16, 5.0});
  startAndReadFirstTick();
  auto frameShows = [&](bool (*style)(const QImage&)) {
    return RuntimeSession::pumpUntil([&] { return style(canvas()); }, 1000);
  };
  EXPECT_TRUE(frameShows(showsWaveform));
  click(main_window::kBarsRadio);
  EXPECT_TRUE(frameShows(showsBars));
  click(main_window::kWaveformRadio);
  EXPECT_TRUE(frameShows(showsWaveform));
  click(main_window::kPreviewButton);
}

// The end of a very short take and a press on "停止试听" arrive together,
// over and over. The window thread sleeps through the end, so its stop waits
// in the queue behind the press: the press stops the preview, and the end
// that follows must find nothing to stop (in particular, start nothing).
TEST_F(PreviewPlayback, EndAndPressRacingStopOnceWithoutFault) {
  sonavell::test::makeTake({22050, 16, 0.05});
  for (int delayMs = 0; delayMs <= 150; delayMs += 5) {
    SCOPED_TRACE(delayMs);
    rt().setText(main_window::kElapsedBox, kParkedTime);
    click(main_window::kPreviewButton);
    const DWORD stream = values::previewStream.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ASSERT_TRUE(playing()) << "no event ran while the window thread slept";
    // A click that runs no queued event first, unlike a simulated mouse click.
    session_->widget<QAbstractButton>(main_window::kPreviewButton)->click();
    RuntimeSession::pump(30);
    expectStoppedAsByTheButton(stream);
  }
}

#ifdef SONAVELL_PREVIEW_ON_PULSE
// The sound server killed and started again in the middle of a preview, on
// a server of the case's own: the preview goes on, or stops by itself
// exactly as at its end; it never stands still with the record button off.
TEST_F(PreviewPlayback, ServerRestartedMidPreviewGoesOnOrStopsAsAtTheEnd) {
  sonavell::test::OwnServer server;
  if (!server.present())
    GTEST_SKIP() << "needs a server of its own: tools/services.sh run pulseaudio|pipewire with "
                    "SONAVELL_SERVER_OF_MY_OWN=1 and SONAVELL_SERVICES_SCRIPT";
  sonavell::test::makeTake({22050, 16, 20.5});
  EXPECT_EQ(startAndReadFirstTick(), "剩余时间 00:00:20");
  const DWORD stream = values::previewStream.load();
  ASSERT_TRUE(
      RuntimeSession::pumpUntil([&] { return rt().text(main_window::kElapsedBox) == "剩余时间 00:00:19"; }, 5000));
  ASSERT_TRUE(server.kill9());
  RuntimeSession::pump(500);
  ASSERT_TRUE(server.restart()) << "the server did not start again";
  // Time left shown when the server was back; the preview stood still
  // since it went away.
  const std::string shown = rt().text(main_window::kElapsedBox);
  ASSERT_TRUE(
      RuntimeSession::pumpUntil([&] { return !playing() || rt().text(main_window::kElapsedBox) != shown; }, 40000))
      << "the preview stands still at \"" << shown << "\" with the record button disabled";
  if (playing()) {
    std::printf("%s: the preview went on\n", server.stack().c_str());
    click(main_window::kPreviewButton);
  } else {
    std::printf("%s: the preview stopped as at its end\n", server.stack().c_str());
  }
  expectStoppedAsByTheButton(stream);
  RuntimeSession::pump(300);  // no second stop, and nothing starts
  EXPECT_FALSE(playing());
}
#endif

}  // namespace
