// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, launched through its payload as a user starts it, on a
// display and a sound server of the case's own (tools/services.sh run
// pulseaudio|pipewire, with SONAVELL_SERVER_OF_MY_OWN=1), started while the
// server stands still (SIGSTOP). The window answers every press while the
// server is stopped: each press is judged by the window showing its effect
// (the status box's text, the monitor box's tick, the list's popup) while
// the server is still stopped. Once it goes on everything comes back, and
// the list, read late, chooses nothing: the take records the server's
// default source, which is neither the first source nor the default
// output's monitor, though the server remembers the program's recordings
// on that monitor, and follows a default changed just before the press.
// What the saved WAV holds says which source it recorded: each sink plays a
// tone of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/desktop_user.h"
#include "tests/e2e/tone.h"
#include "tests/e2e/wav_fields.h"
#include "tests/support/own_server.h"

namespace sonavell::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

struct Point {
  int x, y;
};
struct Area {
  int x, y, width, height;
};
constexpr Point kDeviceList{316, 164};
constexpr Point kMonitorBox{124, 252};
constexpr Point kRecord{104, 295}, kPause{224, 295}, kPreview{344, 295}, kSave{464, 295};
constexpr Area kStatusBox{20, 338, 40, 14};
constexpr Area kMonitorArea{112, 240, 92, 24};

// Generous: how long a step waits for the window or the server, never what
// it judges. A window that never answers fails the step at this.
constexpr auto kPatience = seconds(40);
constexpr int kToneA = 1000, kToneB = 2500, kToneC = 1500;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

template <class F>
bool waitFor(F done, std::chrono::milliseconds limit = kPatience) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return true;
}

// Sets a default as the desktop's sound settings do, until the server says so.
bool setDefault(const char* what, const std::string& name) {
  return waitFor([&] {
    return std::system(("pactl set-default-" + std::string(what) + " " + name + " >/dev/null 2>&1")
                           .c_str()) == 0 &&
           shell("pactl get-default-" + std::string(what)) == name;
  });
}

bool sourceListed(const std::string& name) {
  return shell("pactl list short sources").find("\t" + name + "\t") != std::string::npos;
}

// The recording streams on the server, each as "index source-name".
std::vector<std::pair<std::string, std::string>> recordingStreams() {
  std::vector<std::pair<std::string, std::string>> byIndex, streams;
  std::istringstream sources(shell("pactl list short sources"));
  for (std::string line; std::getline(sources, line);) {
    std::istringstream fields(line);
    std::string index, name;
    if (fields >> index >> name) byIndex.emplace_back(index, name);
  }
  std::istringstream outputs(shell("pactl list short source-outputs"));
  for (std::string line; std::getline(outputs, line);) {
    std::istringstream fields(line);
    std::string index, source;
    if (!(fields >> index >> source)) continue;
    for (const auto& [i, name] : byIndex)
      if (i == source) source = name;
    streams.emplace_back(index, source);
  }
  return streams;
}

std::unique_ptr<ChildProcess> tonePlayer(const std::string& sink, int hz) {
  ChildOptions options;
  options.ownProcessGroup = true;
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{
          "sh", "-c",
          "sox -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth 600 sine " +
              std::to_string(hz) + " vol 0.5 | pacat --latency-msec=50 --device=" + sink +
              " --rate=48000 --channels=2 --format=s16le"},
      options);
}

class StartedOnAStoppedServer : public testing::Test {
 protected:
  void SetUp() override {
    if (!server_.present() || !std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs services of its own: tools/services.sh run pulseaudio|pipewire with "
                      "SONAVELL_SERVER_OF_MY_OWN=1 and SONAVELL_SERVICES_SCRIPT";
    std::string pattern = (fs::temp_directory_path() / "sonavell-stalled.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    fs::create_directories(scratch_ / "home" / "Desktop");
    fs::create_directories(scratch_ / "tmp");
    user_ = std::make_unique<DesktopUser>();
  }

  void TearDown() override {
    server_.resume();
    program_.reset();
    user_.reset();
    if (scratch_.empty()) return;
    if (!HasFailure())
      fs::remove_all(scratch_);
    else
      std::cerr << "kept for inspection: " << scratch_ << "\n";
  }

  // Three sinks besides the test sink, each playing a tone of its own: B is
  // the default output, A's monitor the default source, and the server
  // remembers the program's recording on B's monitor.
  void arrangeTheServer() {
    for (const char* sink : {"ds_b", "ds_a", "ds_c"})
      sinks_.push_back(shell(std::string("pactl load-module module-null-sink sink_name=") + sink +
                             " rate=48000 channels=2"));
    // What a desktop's PulseAudio loads (PipeWire's session manager does
    // the same by itself); it may be refused there.
    sinks_.push_back(shell("pactl load-module module-stream-restore 2>/dev/null"));
    ASSERT_TRUE(waitFor([] {
      return sourceListed("ds_a.monitor") && sourceListed("ds_b.monitor") &&
             sourceListed("ds_c.monitor");
    }));
    ASSERT_TRUE(setDefault("sink", "ds_b"));
    tones_.push_back(tonePlayer("ds_a", kToneA));
    tones_.push_back(tonePlayer("ds_b", kToneB));
    tones_.push_back(tonePlayer("ds_c", kToneC));
    // The user once moved the program's recording to B's monitor; the
    // server's own recorder under the program's name stands in for it.
    {
      ChildProcess earlier({"parecord", "--client-name=Sonavell", "--raw", "/dev/null"});
      ASSERT_TRUE(waitFor([&] {
        const auto streams = recordingStreams();
        if (streams.size() != 1) return false;
        if (streams[0].second == "ds_b.monitor") return true;
        std::system(("pactl move-source-output " + streams[0].first +
                     " ds_b.monitor >/dev/null "
                     "2>&1")
                        .c_str());
        return false;
      })) << "the server's own recorder could not be moved";
    }
    ASSERT_TRUE(waitFor([] { return recordingStreams().empty(); }));
    ASSERT_TRUE(setDefault("source", "ds_a.monitor"));
  }

  void unloadTheSinks() {
    tones_.clear();
    for (const std::string& module : sinks_)
      if (!module.empty()) std::system(("pactl unload-module " + module + " 2>/dev/null").c_str());
    sinks_.clear();
  }

  void launch() {
    ChildOptions options;
    options.setEnv = {{"QT_QPA_PLATFORM", "xcb"},
                      {"HOME", (scratch_ / "home").string()},
                      {"TMPDIR", (scratch_ / "tmp").string()}};
    options.stdoutFile = (scratch_ / "sonavell.out").string();
    options.stderrFile = (scratch_ / "sonavell.err").string();
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{SONAVELL_PROGRAM}, options);
    auto w = user_->findWindow("^Sonavell$", seconds(60), 568, 360);
    ASSERT_TRUE(w) << "no main window; stderr: " << readText(scratch_ / "sonavell.err");
    window_ = *w;
  }

  void click(Point p) { user_->click(window_, p.x, p.y); }

  QImage areaOf(Area a) { return user_->grab(window_).copy(a.x, a.y, a.width, a.height); }

  // Clicks and waits until the window shows the click's effect in `area`:
  // the window thread has run the press's handler and painted after it.
  bool pressAnswered(Point p, Area area) {
    const QImage before = areaOf(area);
    click(p);
    return waitFor([&] { return areaOf(area) != before; });
  }

  std::vector<WindowId> otherWindows() {
    std::string ids;
    try {
      ids = runCommand(
          {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program_->pid())});
    } catch (const std::runtime_error&) {  // none found
    }
    std::vector<WindowId> out;
    std::istringstream in(ids);
    for (WindowId id; in >> id;)
      if (id != window_) out.push_back(id);
    return out;
  }

  // Opens the device list and closes it again; the height of its popup, or
  // 0 when it did not open (a list without entries has none).
  int openDeviceList() {
    const size_t shown = otherWindows().size();
    click(kDeviceList);
    std::vector<WindowId> now;
    if (!waitFor([&] { return (now = otherWindows()).size() > shown; })) return 0;
    const int height = user_->geometry(now.back()).height;
    user_->key("Escape");
    waitFor([&] { return otherWindows().size() == shown; });
    return height;
  }

  // Saves through the dialog and accepts the message box.
  fs::path saveAs(const std::string& name) {
    click(kSave);
    WindowId dialog = 0;
    EXPECT_TRUE(waitFor([&] {
      for (WindowId id : otherWindows())
        if (user_->geometry(id).width > 100) dialog = id;
      return dialog != 0;
    })) << "no save dialog";
    user_->key("ctrl+a");
    user_->type(name);
    user_->key("Return");
    EXPECT_TRUE(user_->awaitHidden(dialog, seconds(20))) << "the save dialog did not close";
    WindowId box = 0;
    EXPECT_TRUE(waitFor([&] {
      for (WindowId id : otherWindows())
        if (user_->title(id) == "系统提示\n") box = id;
      return box != 0;
    })) << "no message box";
    user_->focus(box);
    user_->key("Return");
    EXPECT_TRUE(user_->awaitHidden(box, seconds(20)));
    return scratch_ / "home" / "Desktop" / (name + ".wav");
  }

  // Records about three seconds on what the list chooses, stops, saves, and
  // gives the frequency the saved take holds.
  double recordAndSave(const std::string& name) {
    EXPECT_TRUE(pressAnswered(kRecord, kStatusBox));
    std::this_thread::sleep_for(seconds(3));
    EXPECT_TRUE(pressAnswered(kRecord, kStatusBox));
    const fs::path saved = saveAs(name);
    const DecodedWav wav = decodeWav(saved.string());
    EXPECT_TRUE(wav.error.empty()) << saved << ": " << wav.error;
    if (!wav.error.empty() || wav.frames < wav.sampleRate) return 0;
    const std::vector<float> left = channel(wav.samples, 2, 0);
    // The last two seconds: a server's capture takes a moment to begin.
    const size_t last = std::min<size_t>(left.size(), size_t(wav.sampleRate) * 2);
    return dominantFrequency(std::span<const float>(left.data() + left.size() - last, last),
                             wav.sampleRate);
  }

  sonavell::test::OwnServer server_;
  fs::path scratch_;
  std::unique_ptr<DesktopUser> user_;
  std::unique_ptr<ChildProcess> program_;
  std::vector<std::unique_ptr<ChildProcess>> tones_;
  std::vector<std::string> sinks_;
  WindowId window_ = 0;
};

TEST_F(StartedOnAStoppedServer, AnswersEveryPressAndRecordsTheDefaultSourceOnceItGoesOn) {
  ASSERT_NO_FATAL_FAILURE(arrangeTheServer());

  // Started, and every press made, while the server stands still.
  ASSERT_TRUE(server_.stop());
  ASSERT_NO_FATAL_FAILURE(launch());
  // The list, unread, has no popup to show: the press after it is
  // answered only once its handler has returned.
  click(kDeviceList);
  EXPECT_TRUE(pressAnswered(kRecord, kStatusBox)) << "the device list, then record";
  EXPECT_TRUE(pressAnswered(kPause, kStatusBox)) << "pause";
  EXPECT_TRUE(pressAnswered(kPause, kStatusBox)) << "resume";
  EXPECT_TRUE(pressAnswered(kMonitorBox, kMonitorArea)) << "the monitor on";
  EXPECT_TRUE(pressAnswered(kMonitorBox, kMonitorArea)) << "the monitor off";
  EXPECT_TRUE(pressAnswered(kRecord, kStatusBox)) << "stop";
  ASSERT_TRUE(server_.resume());
  ASSERT_FALSE(HasFailure()) << "stderr: " << readText(scratch_ / "sonavell.err");

  // Once it goes on the list fills, choosing nothing, and the take records
  // the default source.
  EXPECT_TRUE(waitFor([&] { return openDeviceList() > 0; })) << "the device list never filled";
  const double first = recordAndSave("default-a");
  EXPECT_NEAR(first, kToneA, 5.0) << "the take is not the default source's (A " << kToneA
                                  << " Hz, the default output's monitor " << kToneB << " Hz)";

  // A preview and the list, while the server stands still again.
  ASSERT_TRUE(server_.stop());
  EXPECT_TRUE(pressAnswered(kPreview, kStatusBox)) << "preview";
  EXPECT_TRUE(pressAnswered(kPreview, kStatusBox)) << "the preview stopped";
  EXPECT_GT(openDeviceList(), 0) << "the list did not open, or lost its entries";
  EXPECT_TRUE(pressAnswered(kMonitorBox, kMonitorArea)) << "the monitor on";
  ASSERT_TRUE(server_.resume());

  // The default changed just before the press is the one recorded.
  ASSERT_TRUE(setDefault("source", "ds_c.monitor"));
  const double second = recordAndSave("default-c");
  EXPECT_NEAR(second, kToneC, 5.0) << "the take did not follow the default source to C";

  user_->requestClose(window_);
  EXPECT_EQ(program_->waitFor(seconds(30)), std::optional<int>(0))
      << "stderr: " << readText(scratch_ / "sonavell.err");
  unloadTheSinks();
}

}  // namespace
}  // namespace sonavell::e2e
