// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Capture devices that come and go while the library runs, on a real
// PulseAudio server: a null sink of the test's own is loaded, unloaded and
// loaded again with the same name and description, as unplugging and
// plugging in a USB microphone does, and its monitor is recorded. The shared
// test_sink is left alone. Without PULSE_SERVER every case skips.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/calls/capture_list.h"
#include "platform/audio/core/device_names.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/support/null_sink.h"
#include "tests/support/tone_level.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;
using sonavell::test::NullSink;

// Generous: the server and SDL's hot-plug thread are slow on a loaded machine.
constexpr auto kDeadline = 15s;

// The device's number in a fresh walk of the list, as the device list shows it; -1 when absent.
int listedNumber(const std::string& name) {
  const auto names = captureDeviceNames();
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// The loudest 16-bit sample of the bytes from `from` on.
int peak16(const std::vector<uint8_t>& bytes, size_t from) {
  int peak = 0;
  for (size_t i = from; i + 1 < bytes.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8))));
  return peak;
}

// 1000 Hz at 48000 Hz lies in bin 43 of the 2048-point FFT.
constexpr int kToneBin = 43;

// A tone played into a sink until the case lets it go. A tone of a fixed
// length, started before a take, could end before a loaded machine had even
// begun the take, and the take then heard no tone. When its sink goes, the
// server moves the player to the shared sink, so the cases let it go soon
// after.
class PlayingTone {
 public:
  PlayingTone(const std::string& sink, int hz) : hz_(hz) {
    ::signal(SIGPIPE, SIG_IGN);  // a player whose sink went fails the write instead
    const std::string command = "pacat --playback --raw --latency-msec=200 --device=" +
                                sink + " --rate=48000 --channels=2 --format=s16le 2>/dev/null";
    pipe_ = ::popen(command.c_str(), "w");
    if (pipe_) writer_ = std::thread([this] { play(); });
  }
  ~PlayingTone() {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    if (pipe_) ::pclose(pipe_);
  }
  PlayingTone(const PlayingTone&) = delete;
  PlayingTone& operator=(const PlayingTone&) = delete;

 private:
  // The player takes what the sink plays, so the pipe paces the writes.
  void play() {
    std::vector<int16_t> block(2 * 4800);
    for (long frame = 0; !stop_;) {
      for (size_t i = 0; i < block.size(); i += 2, ++frame)
        block[i] = block[i + 1] =
            static_cast<int16_t>(16384 * std::sin(2 * M_PI * hz_ * double(frame) / 48000.0));
      if (std::fwrite(block.data(), sizeof block[0], block.size(), pipe_) != block.size()) return;
    }
  }

  const int hz_;
  FILE* pipe_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

class Hotplug : public OnPulseServer {
 protected:
  void TearDown() override {
    BASS_RecordFree();
    tones.clear();
  }

  // 1000 Hz into the sink until the case ends or clears `tones`.
  void toneInto(const NullSink& sink) { toneInto(sink, 1000); }
  void toneInto(const NullSink& sink, int hz) {
    tones.push_back(std::make_unique<PlayingTone>(sink.sinkName(), hz));
  }

  // Waits until the list shows the device; its number, or -1.
  int awaitListed(const std::string& name) {
    int number = -1;
    waitUntil([&] { return (number = listedNumber(name)) >= 0; }, kDeadline);
    return number;
  }

  // Starts a recording of device `number`, retrying while the device is not
  // there yet (the server tells SDL of a new device a little later): a
  // start that fails to open, at once or told later, is freed and tried again.
  HRECORD startRecording(int number, Capture& into) {
    HRECORD handle = 0;
    waitUntil(
        [&] {
          if (!BASS_RecordInit(number)) return false;
          std::atomic<int> failures{0};
          handle = BASS_RecordStart(48000, 2, 0, Capture::callback, &into);
          if (handle != 0 && countFailures(handle, failures) != 0 &&
              waitUntil([&] { return failures.load() > 0 || into.started() > 0; }, kDeadline) &&
              failures.load() == 0)
            return true;
          BASS_RecordFree();
          handle = 0;
          return false;
        },
        kDeadline);
    return handle;
  }

  // Whether the recording hears the tone: loud enough, at its pitch. What
  // it heard last is kept for the failure's message.
  bool hearsTone(HRECORD handle) {
    return waitUntil(
        [&] {
          lastLevel = leftLevel(handle);
          lastPeak = fftPeak(handle);
          return lastLevel > 0.3 && lastPeak == kToneBin;
        },
        kDeadline);
  }
  std::string lastHeard() const {
    return "level " + std::to_string(lastLevel) + ", loudest bin " + std::to_string(lastPeak);
  }

  // Outlive every recording: TearDown frees the last one.
  Capture first, second;
  std::vector<std::unique_ptr<PlayingTone>> tones;
  double lastLevel = -1;
  int lastPeak = -1;
};

// The user does or does not open the device list again after the device is back.
class HotplugBack : public Hotplug, public ::testing::WithParamInterface<bool> {};

TEST_P(HotplugBack, ADeviceThatComesBackRecordsTheToneAgainUnderItsName) {
  const bool listOpenedAgain = GetParam();
  NullSink sink("hotplug_sink", "HotplugSink");
  ASSERT_TRUE(sink.pluggedIn());
  const int number = awaitListed(sink.monitor());
  ASSERT_GE(number, 0) << "the new sink's monitor never showed";

  toneInto(sink);
  const HRECORD one = startRecording(number, first);
  ASSERT_NE(one, 0u);
  EXPECT_TRUE(hearsTone(one)) << "the first take never heard the tone";
  ASSERT_TRUE(BASS_RecordFree());
  tones.clear();

  ASSERT_TRUE(sink.unplug());
  ASSERT_TRUE(sink.plugIn());
  int again = number;
  if (listOpenedAgain) {
    again = awaitListed(sink.monitor());
    ASSERT_GE(again, 0) << "the device is back but listed under another name";
  }
  toneInto(sink);
  const HRECORD two = startRecording(again, second);
  ASSERT_NE(two, 0u) << "the device is back but cannot be opened";
  EXPECT_TRUE(hearsTone(two)) << "the take after the device came back holds no tone";
}

INSTANTIATE_TEST_SUITE_P(List, HotplugBack, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OpenedAgain" : "AsItWas"; });

TEST_F(Hotplug, ADeviceGoneMidTakeKeepsWhatWasRecordedAndGoesOnWhenBack) {
  NullSink sink("hotplug_sink", "HotplugSink");
  const int number = awaitListed(sink.monitor());
  ASSERT_GE(number, 0);
  Capture& take = first;
  toneInto(sink);
  const HRECORD handle = startRecording(number, take);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(hearsTone(handle)) << lastHeard() << " in " << take.bytes().size() << " bytes";

  ASSERT_TRUE(sink.unplug());
  EXPECT_TRUE(waitUntil([&] { return leftLevel(handle) == 0.0; }, kDeadline))
      << "a gone device still shows a level";
  tones.clear();  // moved to the shared sink by now
  const auto beforeReturn = take.bytes();
  ASSERT_GT(beforeReturn.size(), 0u);
  ASSERT_TRUE(sink.plugIn());
  toneInto(sink);
  // Judged by what the take holds after the return: a second of the tone.
  const auto toneAfterReturn = [&] {
    const auto all = take.bytes();
    return all.size() >= beforeReturn.size() + 48000 * 4 && peak16(all, beforeReturn.size()) > 8000;
  };
  EXPECT_TRUE(waitUntil(toneAfterReturn, kDeadline))
      << "the take did not go on once the device was back";
  EXPECT_TRUE(hearsTone(handle));
  ASSERT_TRUE(BASS_RecordFree());
  const auto all = take.bytes();
  EXPECT_TRUE(std::equal(beforeReturn.begin(), beforeReturn.end(), all.begin()))
      << "what was recorded changed";
}

TEST_F(Hotplug, ADeviceGoneWhenTheTakeStartsRefusesToStart) {
  NullSink sink("hotplug_sink", "HotplugSink");
  const int number = awaitListed(sink.monitor());
  ASSERT_GE(number, 0);
  ASSERT_TRUE(sink.unplug());
  // Gone from the server, while the list the user picked from still names it.
  const auto listed = listedCaptureDevice(static_cast<DWORD>(number));
  ASSERT_TRUE(listed);
  ASSERT_TRUE(waitUntil([&] { return !presentCaptureDevice(*listed); }, kDeadline));
  ASSERT_TRUE(BASS_RecordInit(number));
  EXPECT_TRUE(failsToOpen(BASS_RecordStart(48000, 2, 0, Capture::callback, &first), kDeadline))
      << "a start on a device that is gone was not told as failed";
  EXPECT_EQ(first.started(), 0);
  ASSERT_TRUE(BASS_RecordFree());
  // Back again, the same number from the same list opens it.
  ASSERT_TRUE(sink.plugIn());
  EXPECT_NE(startRecording(number, first), 0u);
}

// Two sinks the server describes alike, as two identical USB headsets are:
// a plays 1000 Hz, b 2500 Hz, so what a take holds tells whose it is.
class Twins : public Hotplug {
 protected:
  static constexpr int kToneA = 1000, kToneB = 2500;

  // The device whose driver field is `serverName` in a fresh walk of the
  // list, with what the list shows for it; -1 when absent.
  static int numberOf(const std::string& serverName, std::string* shown = nullptr) {
    BASS_DEVICEINFO info{};
    for (DWORD n = 0; BASS_RecordGetDeviceInfo(n, &info); ++n)
      if (info.driver != nullptr && serverName == info.driver) {
        if (shown != nullptr) *shown = info.name != nullptr ? info.name : "";
        return static_cast<int>(n);
      }
    return -1;
  }

  int awaitNumberOf(const std::string& serverName, std::string* shown = nullptr) {
    int number = -1;
    waitUntil([&] { return (number = numberOf(serverName, shown)) >= 0; }, kDeadline);
    return number;
  }


  // Whether the take, from byte `from` on, holds a second of `hz`.
  static bool holdsTone(const Capture& take, size_t from, int hz) {
    const auto bytes = take.bytes();
    return bytes.size() >= from + 48000 * 4 && toneLevel(bytes, from, hz) > 0.2;
  }

  // From byte `from` on (a whole frame's).
  static double toneLevel(const std::vector<uint8_t>& bytes, size_t from, int hz) {
    if (from >= bytes.size()) return 0;
    return sonavell::test::toneLevel(bytes.data() + from, bytes.size() - from, hz, 48000);
  }
};

TEST_F(Twins, AreListedApartByDescriptionAndKnownByTheServersNames) {
  // Only the server's own client tells two devices of one description apart
  // by the server's names for them; SDL knows them by description alone.
  SKIP_WITHOUT_OWN_SERVER_CLIENT();
  NullSink a("twin_a", "XSink"), b("twin_b", "XSink");
  std::string shownA, shownB;
  const int numberA = awaitNumberOf("twin_a.monitor", &shownA);
  const int numberB = awaitNumberOf("twin_b.monitor", &shownB);
  ASSERT_GE(numberA, 0) << "no device carries twin_a's monitor's name";
  ASSERT_GE(numberB, 0);
  // The server lists the newer one later: twin_b's monitor is "(2)".
  EXPECT_EQ(shownA, "Monitor of XSink");
  EXPECT_EQ(shownB, "Monitor of XSink (2)");
  EXPECT_EQ(listedNumber("Monitor of XSink"), numberA);

  toneInto(b, kToneB);
  const HRECORD handle = startRecording(numberB, second);
  ASSERT_NE(handle, 0u);
  EXPECT_TRUE(waitUntil([&] { return holdsTone(second, 0, kToneB); }, kDeadline))
      << "\"(2)\" did not open twin_b's monitor";
  ASSERT_TRUE(BASS_RecordFree());
  const HRECORD other = startRecording(numberA, first);
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(first.waitForBlocks(10, kDeadline));
  EXPECT_LT(toneLevel(first.bytes(), 0, kToneB), 0.01)
      << "twin_a's monitor heard what plays into twin_b";
}

TEST_F(Twins, OneGoneMidTakeIsWaitedForAndNeverStandsInForTheOther) {
  SKIP_WITHOUT_OWN_SERVER_CLIENT();
  NullSink a("twin_a", "XSink"), b("twin_b", "XSink");
  const int numberA = awaitNumberOf("twin_a.monitor");
  ASSERT_GE(awaitNumberOf("twin_b.monitor"), 0);
  ASSERT_GE(numberA, 0);
  Capture& take = first;
  // b sounds the whole time: a take that went on from it would hold it.
  toneInto(b, kToneB);
  toneInto(a, kToneA);
  const HRECORD handle = startRecording(numberA, take);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(waitUntil([&] { return holdsTone(take, 0, kToneA); }, kDeadline));

  ASSERT_TRUE(a.unplug());
  EXPECT_TRUE(waitUntil([&] { return leftLevel(handle) == 0.0; }, kDeadline))
      << "a gone device still shows a level";
  tones.clear();  // moved to the shared sink by now
  const size_t atUnplug = take.bytes().size();
  // Long enough for the library to look for the device many times over;
  // what it finds meanwhile goes into the take, and is judged below.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(take.bytes().size(), atUnplug) << "a device stood in for twin_a while it was gone";
  ASSERT_TRUE(a.plugIn());
  toneInto(a, kToneA);
  EXPECT_TRUE(waitUntil([&] { return holdsTone(take, atUnplug, kToneA); }, kDeadline))
      << "the take did not go on once twin_a was back";
  ASSERT_TRUE(BASS_RecordFree());
  EXPECT_LT(toneLevel(take.bytes(), atUnplug, kToneB), 0.01)
      << "while twin_a was gone the take went on from twin_b";
}

// The user's choice is a device, not a place in the list: twin_b stays
// twin_b when twin_a comes back behind it and takes over "(2)".
TEST_F(Twins, AChoiceKeepsItsDeviceWhenTheOtherIsPluggedInAgain) {
  SKIP_WITHOUT_OWN_SERVER_CLIENT();
  NullSink a("twin_a", "XSink"), b("twin_b", "XSink");
  ASSERT_GE(awaitNumberOf("twin_a.monitor"), 0);
  const int chosen = awaitNumberOf("twin_b.monitor");
  ASSERT_GE(chosen, 0);
  ASSERT_TRUE(a.unplug());
  ASSERT_TRUE(waitUntil([&] { return numberOf("twin_a.monitor") < 0; }, kDeadline));
  ASSERT_TRUE(a.plugIn());
  // The list learns of twin_a's return from the server a moment later.
  ASSERT_GE(awaitNumberOf("twin_a.monitor"), 0);
  std::string shownB;
  const int again = awaitNumberOf("twin_b.monitor", &shownB);
  ASSERT_GE(again, 0);
  EXPECT_EQ(shownB, "Monitor of XSink") << "twin_a is back behind twin_b";
  EXPECT_EQ(listedNumber("Monitor of XSink (2)"), numberOf("twin_a.monitor"));

  toneInto(a, kToneA);
  toneInto(b, kToneB);
  const HRECORD handle = startRecording(again, second);
  ASSERT_NE(handle, 0u);
  EXPECT_TRUE(waitUntil([&] { return holdsTone(second, 0, kToneB); }, kDeadline))
      << "the choice did not record twin_b";
  ASSERT_TRUE(BASS_RecordFree());
  EXPECT_LT(toneLevel(second.bytes(), 0, kToneA), 0.01) << "the choice recorded twin_a";
}

struct NamingCase {
  std::vector<std::string> sdl, shown;
};

class ShownNames : public ::testing::TestWithParam<NamingCase> {};

TEST_P(ShownNames, AreSdlsNamesWithTheirOwnNumbering) {
  EXPECT_EQ(shownDeviceNames(GetParam().sdl), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownNames,
    ::testing::ValuesIn(std::vector<NamingCase>{
        {{"Mic", "Monitor of Out"}, {"Mic", "Monitor of Out"}},
        // Back while SDL still held the gone one: SDL says "(2)", the list does not.
        {{"Monitor of Out (2)"}, {"Monitor of Out"}},
        {{"Mic", "Mic (2)", "Mic (3)"}, {"Mic", "Mic (2)", "Mic (3)"}},
        // One twin came back: SDL numbered it past the other.
        {{"Mic (2)", "Mic (3)"}, {"Mic", "Mic (2)"}},
        {{"Mic (1)", "Mic (02)", "Mic (x)", "Mic ()", "(2)"},
         {"Mic (1)", "Mic (02)", "Mic (x)", "Mic ()", "(2)"}},
        {{"", ""}, {"", " (2)"}},
    }));

}  // namespace
}  // namespace sonavell::audio::test
