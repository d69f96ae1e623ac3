// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The capture device list on a server of the case's own (tools/services.sh
// run pulseaudio|pipewire, with SONAVELL_SERVER_OF_MY_OWN=1), which the case
// stops (SIGSTOP), kills and starts again: the list follows the server's
// own changes, never waits for a server that does not answer, and says
// "could not be read" apart from "read, and it is not there".
//
// "Does not wait" is judged by events: a walk made while the server stands
// still returns before the server is let go on, and before any wait of the
// library for the server passed its bound (which it records). The guard is
// far above that bound and only ends a case that would hang.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio.h"
#include "platform/audio/calls/capture_list.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/support/null_sink.h"
#include "tests/support/own_server.h"
#include "tests/support/tone_level.h"
#ifdef SONAVELL_HAS_PULSE
#include "platform/audio/pulse/pulse_stall.h"
#endif

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;
using sonavell::test::NullSink;
using sonavell::test::OwnServer;

constexpr auto kDeadline = 20s;
constexpr auto kGuard = 15s;

// One walk of the list from device 0, as the device list makes it.
struct Walk {
  std::vector<std::string> names, drivers;
  DWORD defaultFlags = 0;  // bit n: device n is the default
  int endedWith = -1;      // BASS_ErrorGetCode() at the FALSE that ended it
};

Walk walk() {
  Walk w;
  BASS_DEVICEINFO info{};
  DWORD n = 0;
  for (; BASS_RecordGetDeviceInfo(n, &info); ++n) {
    w.names.emplace_back(info.name != nullptr ? info.name : "");
    w.drivers.emplace_back(info.driver != nullptr ? info.driver : "");
    if ((info.flags & BASS_DEVICE_DEFAULT) != 0 && n < 32) w.defaultFlags |= 1u << n;
  }
  w.endedWith = BASS_ErrorGetCode();
  return w;
}

int numberOf(const Walk& w, const std::string& driver) {
  for (size_t i = 0; i < w.drivers.size(); ++i)
    if (w.drivers[i] == driver) return static_cast<int>(i);
  return -1;
}

// Whether a wait of the library for the server has passed its bound since
// the server last answered.
bool aWaitPassedItsBound() {
#ifdef SONAVELL_HAS_PULSE
  return serverStalled();
#else
  return false;
#endif
}

class DeviceListOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_OWN_SERVER_CLIENT();
    if (!server.present())
      GTEST_SKIP() << "needs a server of its own: tools/services.sh run pulseaudio|pipewire with "
                      "SONAVELL_SERVER_OF_MY_OWN=1 and SONAVELL_SERVICES_SCRIPT";
    ASSERT_TRUE(usePulseDriver());
  }
  void TearDown() override {
    server.resume();
    BASS_RecordFree();
  }

  // Walks until `done` holds of a walk; the last walk.
  Walk walkUntil(const std::function<bool(const Walk&)>& done) {
    Walk last;
    waitUntil([&] { return done(last = walk()); }, kDeadline);
    return last;
  }

  // Walks on a thread of its own while the server is stopped; the walk, and
  // whether it returned before the server was let go on and before any
  // wait passed its bound.
  struct StoppedWalk {
    Walk walk;
    bool returnedWhileStopped = false;
    bool noWaitPassedItsBound = false;
  };
  StoppedWalk walkWhileStopped() {
    StoppedWalk result;
    std::atomic<bool> done{false};
    std::thread caller([&] {
      result.walk = walk();
      result.noWaitPassedItsBound = !aWaitPassedItsBound();
      done = true;
    });
    result.returnedWhileStopped = waitUntil([&] { return done.load(); }, kGuard);
    server.resume();
    caller.join();
    return result;
  }

  OwnServer server;
};

TEST_F(DeviceListOnServer, FollowsTheServersSourcesAndItsDefault) {
  Walk before = walkUntil([](const Walk& w) { return numberOf(w, "test_sink.monitor") >= 0; });
  ASSERT_GE(numberOf(before, "test_sink.monitor"), 0) << "the list never read";
  EXPECT_EQ(before.endedWith, BASS_ERROR_DEVICE);
  auto sink = std::make_unique<NullSink>("dl_mic", "DlMic");
  ASSERT_TRUE(sink->pluggedIn());
  Walk plugged = walkUntil([](const Walk& w) { return numberOf(w, "dl_mic.monitor") >= 0; });
  const int number = numberOf(plugged, "dl_mic.monitor");
  ASSERT_GE(number, 0) << "a new source never showed";
  EXPECT_EQ(plugged.names[static_cast<size_t>(number)], "Monitor of DlMic");

  ASSERT_EQ(std::system("pactl set-default-source dl_mic.monitor"), 0);
  const Walk moved = walkUntil([&](const Walk& w) {
    const int n = numberOf(w, "dl_mic.monitor");
    return n >= 0 && w.defaultFlags == 1u << n;
  });
  EXPECT_EQ(moved.defaultFlags, 1u << numberOf(moved, "dl_mic.monitor"))
      << "the default flag did not follow the server's default";

  sink.reset();
  const Walk gone = walkUntil([](const Walk& w) { return numberOf(w, "dl_mic.monitor") < 0; });
  EXPECT_LT(numberOf(gone, "dl_mic.monitor"), 0) << "a gone source is still listed";
  // Read, and it is not there: not a list that could not be read.
  EXPECT_EQ(gone.endedWith, BASS_ERROR_DEVICE);
  std::system("pactl set-default-source test_sink.monitor");
}

TEST_F(DeviceListOnServer, AStoppedServerIsAnsweredFromWhatItLastSaid) {
  NullSink sink("dl_mic", "DlMic");
  const Walk before = walkUntil([](const Walk& w) { return numberOf(w, "dl_mic.monitor") >= 0; });
  const int number = numberOf(before, "dl_mic.monitor");
  ASSERT_GE(number, 0);
  ASSERT_TRUE(server.stop());
  const StoppedWalk stopped = walkWhileStopped();
  EXPECT_TRUE(stopped.returnedWhileStopped) << "the walk waited for the stopped server";
  EXPECT_TRUE(stopped.noWaitPassedItsBound) << "the walk waited for the server until its bound";
  EXPECT_EQ(stopped.walk.drivers, before.drivers);
  EXPECT_EQ(stopped.walk.endedWith, BASS_ERROR_DEVICE);
  // The number the user picked still names the same device.
  const auto listed = listedCaptureDevice(static_cast<DWORD>(number));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->serverName, std::optional<std::string>("dl_mic.monitor"));
}

TEST_F(DeviceListOnServer, AGoneServerIsUnreadableAndTheChoiceRecordsOnceItIsBack) {
  auto sink = std::make_unique<NullSink>("dl_mic", "DlMic");
  const Walk before = walkUntil([](const Walk& w) { return numberOf(w, "dl_mic.monitor") >= 0; });
  const int number = numberOf(before, "dl_mic.monitor");
  ASSERT_GE(number, 0);

  ASSERT_TRUE(server.kill9());
  const Walk unread = walkUntil([](const Walk& w) { return w.endedWith == BASS_ERROR_NOTAVAIL; });
  EXPECT_EQ(unread.endedWith, BASS_ERROR_NOTAVAIL) << "a list that cannot be read read as read";
  EXPECT_TRUE(unread.names.empty());
  const auto listed = listedCaptureDevice(static_cast<DWORD>(number));
  ASSERT_TRUE(listed) << "the numbers of the walk before were dropped";
  EXPECT_EQ(listed->serverName, std::optional<std::string>("dl_mic.monitor"));

  ASSERT_TRUE(server.restart());
  sink->unplug();  // gone with the server
  ASSERT_TRUE(sink->plugIn());
  // The same number, from the walk before the server went, records it.
  Capture take;
  ShellLine tone(toneCommand("dl_mic", 1000, 60));
  HRECORD handle = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        return BASS_RecordInit(number) &&
               (handle = BASS_RecordStart(48000, 2, 0, Capture::callback, &take)) != 0;
      },
      kDeadline));
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto bytes = take.bytes();
        return bytes.size() >= 48000 * 4 &&
               sonavell::test::toneLevel(bytes.data(), bytes.size(), 1000, 48000) > 0.2;
      },
      kDeadline))
      << "the chosen device did not record once the server was back";
  ASSERT_TRUE(BASS_RecordFree());
  const Walk after = walkUntil([](const Walk& w) { return w.endedWith == BASS_ERROR_DEVICE; });
  EXPECT_GE(numberOf(after, "dl_mic.monitor"), 0) << "the list did not read again";
}

// In a process of its own: the server stands still before the program's
// first call, so nothing was ever heard from it.
TEST_F(DeviceListOnServer, AServerStoppedFromTheStartIsUnreadableAtOnce) {
  ASSERT_TRUE(server.stop());
  const StoppedWalk stopped = walkWhileStopped();
  EXPECT_TRUE(stopped.returnedWhileStopped) << "the first walk waited for the stopped server";
  EXPECT_TRUE(stopped.noWaitPassedItsBound) << "the first walk waited until a bound";
  EXPECT_TRUE(stopped.walk.names.empty());
  EXPECT_EQ(stopped.walk.endedWith, BASS_ERROR_NOTAVAIL);
  // Once the server answers, the list reads.
  const Walk later = walkUntil([](const Walk& w) { return numberOf(w, "test_sink.monitor") >= 0; });
  EXPECT_GE(numberOf(later, "test_sink.monitor"), 0) << "the list never read once the server went on";
}

}  // namespace
}  // namespace sonavell::audio::test
