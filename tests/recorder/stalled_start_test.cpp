// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real window started on the real audio library while the sound server
// stands still (SIGSTOP) from before the program's first call, on a server
// of the case's own (tools/services.sh run pulseaudio|pipewire, with
// SONAVELL_SERVER_OF_MY_OWN=1): start-up, the device list, record, pause,
// resume, the monitor box, stop and the preview all return while the server
// is still stopped. Our own client's bound for one answer, and the bound of
// a wait for SDL's start on the server, are set far past the guard, so a
// handler that waits for the server is still waiting when the guard lets the
// server go on, and the case fails. Once it goes on, everything comes back:
// the take started meanwhile records the tone, and the list fills.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/image.h"
#include "platform/audio.h"
#include "platform/audio/calls/testing.h"
#include "recorder/take.h"
#include "tests/support/own_server.h"
#include "tests/support/runtime_session.h"
#include "values/values.h"

extern char** environ;

namespace sonavell::test {
namespace {

using namespace std::chrono_literals;

// Far above a handler that never waits, under load and a sanitizer; below
// the bounds set for the case, so one that waits is caught waiting.
constexpr auto kGuard = 15s;
// Generous: how long the case waits for the server and the window to come
// back, not what it judges.
constexpr int kComeBackMs = 40000;

// A rate and a sample format as the user picks them in the lists.
struct Layout {
  const char* name;
  int rateIndex, formatIndex;  // entries of the rate and format lists
  uint32_t rate, bytesPerSample;
  uint32_t second() const { return rate * 2 * bytesPerSample; }
};

// The tone played into the test sink for the whole case, in a process
// group of its own, ended with the group.
class TonePlayer {
 public:
  TonePlayer() {
    const std::string command =
        "sox -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth 200 sine 1000 vol 0.5 | "
        "pacat --latency-msec=50 --device=test_sink --rate=48000 --channels=2 --format=s16le";
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    if (posix_spawnp(&pid_, "sh", nullptr, &attributes, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    posix_spawnattr_destroy(&attributes);
  }
  ~TonePlayer() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

 private:
  pid_t pid_ = -1;
};

// The server stopped while the window is used; a guard thread lets it go
// on if the use outlasts kGuard, which a handler that waits for it does.
class StoppedWhile {
 public:
  explicit StoppedWhile(OwnServer& server) : server_(server) {
    stopped_ = server_.stop();
    guard_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!ended_.wait_for(lock, kGuard, [this] { return over_; })) {
        fired_ = true;
        server_.resume();
      }
    });
  }
  ~StoppedWhile() {
    if (guard_.joinable()) end();
  }
  StoppedWhile(const StoppedWhile&) = delete;
  StoppedWhile& operator=(const StoppedWhile&) = delete;

  // True when the server was stopped and still was when the use ended.
  // The server goes on either way.
  bool end() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    ended_.notify_all();
    guard_.join();
    server_.resume();
    return stopped_ && !fired_;
  }

 private:
  OwnServer& server_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;   // guarded by mutex_
  bool fired_ = false;  // guarded by mutex_, read after the join
  bool stopped_ = false;
  std::thread guard_;
};

// The loudest sample of the take's last `bytes` bytes, full scale 1, in the
// layout's sample format (8-bit unsigned, 16-bit signed or float).
double peakOfLast(uint32_t bytes, const Layout& layout) {
  const uint32_t length = recorder::take::length();
  const uint8_t* data = recorder::take::data();
  const uint32_t size = layout.bytesPerSample;
  double peak = 0;
  for (uint32_t at = length > bytes ? (length - bytes) / size * size : 0; at + size <= length;
       at += size) {
    double v = 0;
    if (size == 1) {
      v = (data[at] - 128) / 128.0;
    } else if (size == 2) {
      v = int16_t(data[at] | data[at + 1] << 8) / 32768.0;
    } else {
      float f;
      std::memcpy(&f, data + at, sizeof f);
      v = f;
    }
    peak = std::max(peak, std::abs(v));
  }
  return peak;
}

class StalledStart : public testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    if (!server.present())
      GTEST_SKIP() << "needs a server of its own: tools/services.sh run pulseaudio|pipewire with "
                      "SONAVELL_SERVER_OF_MY_OWN=1 and SONAVELL_SERVICES_SCRIPT";
    audio::testing::setServerAnswerBound(
        std::chrono::duration_cast<std::chrono::milliseconds>(kGuard * 4));
    audio::testing::restartAudio();
    values::reset();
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
  // The user opens the device list and closes it again.
  void openDeviceList() {
    auto* list = session->widget<QComboBox>("组合框1");
    ASSERT_NE(list, nullptr);
    list->showPopup();
    list->hidePopup();
  }
  int deviceCount() { return session->widget<QComboBox>("组合框1")->count(); }

  OwnServer server;
  std::unique_ptr<RuntimeSession> session;
};

TEST_P(StalledStart, TheWindowComesUpAndAnswersWhileTheServerStandsStill) {
  const Layout& layout = GetParam();
  TonePlayer tone;
  {
    StoppedWhile stopped(server);
    session = std::make_unique<RuntimeSession>(*sonavell_image());
    Runtime& ui = session->runtime();
    ui.setSelectedIndex("组合框2", layout.rateIndex);
    ui.setSelectedIndex("组合框3", layout.formatIndex);
    openDeviceList();
    click("按钮1");    // record
    click("按钮4");    // pause
    click("按钮4");    // resume
    click("选择框1");  // the monitor on, off and on
    click("选择框1");
    click("选择框1");
    click("按钮1");  // stop: nothing came
    click("按钮1");  // and record again
    EXPECT_TRUE(stopped.end()) << "the window waited for the stopped server";
  }
  Runtime& ui = session->runtime();
  ASSERT_EQ(ui.text("按钮1"), "停止录音");
  EXPECT_EQ(ui.text("编辑框1"), "录制中");

  // With nothing chosen the take records the default source, the test
  // sink's monitor, once the server answers.
  ASSERT_TRUE(RuntimeSession::pumpUntil(
      [&] {
        return recorder::take::length() >= layout.second() &&
               peakOfLast(layout.second() / 10, layout) > 0.25;
      },
      kComeBackMs))
      << "the take started while the server stood still never heard the tone: "
      << recorder::take::length() << " bytes";
  click("按钮1");
  ASSERT_TRUE(ui.enabled("按钮2")) << "the take was lost";
  // The list unread at start-up fills by itself.
  ASSERT_TRUE(RuntimeSession::pumpUntil(
      [&] { return session->widget<QComboBox>("组合框1")->findText("Monitor of TestSink") >= 0; },
      kComeBackMs))
      << "the device list never filled once the server went on: " << deviceCount() << " entries";

  // Every press once more while it stands still again, the list now known.
  {
    StoppedWhile stopped(server);
    click("按钮2");  // preview
    EXPECT_EQ(ui.text("按钮2"), "停止试听");
    click("按钮2");
    openDeviceList();
    click("选择框1");
    click("按钮1");
    click("按钮4");
    click("按钮4");
    click("按钮1");
    EXPECT_TRUE(stopped.end()) << "the window waited for the stopped server";
  }
  EXPECT_GE(session->widget<QComboBox>("组合框1")->findText("Monitor of TestSink"), 0)
      << "a list that could not be read lost its entries";
  EXPECT_EQ(ui.text("编辑框1"), "停止中");
}

// The defaults first; then every rate once and every format twice. Each in
// a process of its own (CMakeLists.txt names each one).
const Layout kLayouts[] = {
    {"Rate22050Int16", 2, 1, 22050, 2}, {"Rate8000Int8", 0, 0, 8000, 1},
    {"Rate12000Float", 1, 2, 12000, 4}, {"Rate32000Int16", 3, 1, 32000, 2},
    {"Rate44100Int8", 4, 0, 44100, 1},  {"Rate48000Float", 5, 2, 48000, 4},
};

INSTANTIATE_TEST_SUITE_P(Layouts, StalledStart, testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonavell::test
