// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real window on the real audio library while the sound server stands
// still (SIGSTOP), on a server of the case's own (tools/services.sh run
// pulseaudio|pipewire, with SONAVELL_SERVER_OF_MY_OWN=1): every press on
// record, pause, resume, the monitor box and the preview returns while the
// server is still stopped. Our own client's bound for one answer is set far
// past the guard, so a handler that waits for the server is still waiting
// when the guard lets the server go on, and the case fails; once the server
// goes on, the take started meanwhile records the tone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/image.h"
#include "app/windows/main_window.h"
#include "platform/audio.h"
#include "platform/audio/calls/testing.h"
#include "recorder/take.h"
#include "tests/e2e/child_process.h"
#include "tests/support/own_server.h"
#include "tests/support/runtime_session.h"
#include "values/values.h"

namespace sonavell::test {
namespace {

using namespace std::chrono_literals;
using sonavell::e2e::ShellLine;
namespace main_window = app::main_window;

// Far above a handler that never waits, under load and a sanitizer; below
// the answer bound set for the case, so one that waits is caught waiting.
constexpr auto guard = 15s;
constexpr int kDeadlineMs = 40000;

// The server stopped for a stretch of presses; a guard thread lets it go on
// if the stretch outlasts `guard`, and says so.
class StoppedStretch {
 public:
  explicit StoppedStretch(OwnServer& server) : server_(server) {
    EXPECT_TRUE(server_.stop());
    guard_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!ended_.wait_for(lock, guard, [this] { return over_; })) {
        fired_ = true;
        server_.resume();
      }
    });
  }
  // The presses are over: false when the guard had to let the server go on
  // first (a press waited for it). The server goes on either way.
  bool end() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    ended_.notify_all();
    guard_.join();
    server_.resume();
    return !fired_;
  }

 private:
  OwnServer& server_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;   // guarded by mutex_
  bool fired_ = false;  // guarded by mutex_, read after the join
  std::thread guard_;
};

class StalledWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!server.present())
      GTEST_SKIP() << "needs a server of its own: tools/services.sh run pulseaudio|pipewire with "
                      "SONAVELL_SERVER_OF_MY_OWN=1 and SONAVELL_SERVICES_SCRIPT";
    audio::testing::setServerAnswerBound(std::chrono::duration_cast<std::chrono::milliseconds>(
        guard * 4));
    audio::testing::restartAudio();
    values::reset();
    session = std::make_unique<RuntimeSession>(*sonavell_image());
  }
  void TearDown() override {
    server.resume();
    if (session) session->close();
    audio::testing::restartAudio();
    audio::testing::setServerAnswerBound(3s);
  }

  void click(const char* name) {
    auto* b = session->widget<QAbstractButton>(name);
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  OwnServer server;
  std::unique_ptr<RuntimeSession> session;
};

TEST_F(StalledWindow, EveryPressReturnsWhileTheServerStandsStill) {
  Runtime& ui = session->runtime();
  ui.setSelectedIndex(main_window::kRateList, 5);  // 48000 Hz, as the tone
  ShellLine tone(
      "sox -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth 120 sine 1000 vol 0.5 | "
      "pacat --latency-msec=50 --device=test_sink --rate=48000 --channels=2 --format=s16le");

  // A take, its pause and resume, and the monitor on and off, all pressed
  // while the server stands still.
  {
    StoppedStretch stopped(server);
    click(main_window::kRecordButton);
    click(main_window::kPauseButton);
    click(main_window::kPauseButton);
    click(main_window::kMonitorCheck);
    click(main_window::kMonitorCheck);
    click(main_window::kMonitorCheck);
    EXPECT_TRUE(stopped.end()) << "a press waited for the stopped server";
  }
  EXPECT_EQ(ui.text(main_window::kRecordButton), "停止录音");
  EXPECT_EQ(ui.text(main_window::kStatusBox), "录制中");
  // Begun once the server answers, with the tone in it.
  ASSERT_TRUE(
      RuntimeSession::pumpUntil([] { return recorder::take::length() >= 48000 * 4; }, kDeadlineMs))
      << "the take started while the server stood still never began";

  // The stop and a preview's start and stop, while it stands still again.
  {
    StoppedStretch stopped(server);
    click(main_window::kRecordButton);
    ASSERT_TRUE(ui.enabled(main_window::kPreviewButton)) << "the take was lost";
    click(main_window::kPreviewButton);
    EXPECT_EQ(ui.text(main_window::kPreviewButton), "停止试听");
    click(main_window::kPreviewButton);
    click(main_window::kMonitorCheck);
    EXPECT_TRUE(stopped.end()) << "a press waited for the stopped server";
  }
  EXPECT_EQ(ui.text(main_window::kPreviewButton), "试听录音");
  EXPECT_EQ(ui.text(main_window::kStatusBox), "停止中");
}

}  // namespace
}  // namespace sonavell::test
