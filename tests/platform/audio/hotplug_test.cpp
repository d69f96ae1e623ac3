// SPDX-License-Identifier: GPL-3.0-or-later
// Capture devices that come and go while the library runs, on a real
// PulseAudio server: a null sink of the test's own is loaded, unloaded and
// loaded again with the same name and description, as unplugging and
// plugging in a USB microphone does, and its monitor is recorded. The shared
// test_sink is left alone. Without PULSE_SERVER every case skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio.h"
#include "platform/audio/devices.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/support/null_sink.h"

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

class Hotplug : public OnPulseServer {
 protected:
  void TearDown() override {
    BASS_RecordFree();
    for (auto& t : tones)
      if (t.joinable()) t.join();
  }

  void toneInto(const NullSink& sink, double seconds) {
    tones.emplace_back([name = sink.sinkName(), seconds] { playTone(name, 1000, seconds); });
  }

  // Waits until the list shows the device; its number, or -1.
  int awaitListed(const std::string& name) {
    int number = -1;
    waitUntil([&] { return (number = listedNumber(name)) >= 0; }, kDeadline);
    return number;
  }

  // Starts a recording of device `number`, retrying while the device is not
  // there yet (the server tells SDL of a new device a little later).
  HRECORD startRecording(int number, Capture& into) {
    HRECORD handle = 0;
    waitUntil(
        [&] {
          return BASS_RecordInit(number) &&
                 (handle = BASS_RecordStart(48000, 2, 0, Capture::callback, &into)) != 0;
        },
        kDeadline);
    return handle;
  }

  // Whether the recording hears the tone: loud enough, at its pitch.
  bool hearsTone(HRECORD handle) {
    return waitUntil([&] { return leftLevel(handle) > 0.3 && fftPeak(handle) == kToneBin; },
                     kDeadline);
  }

  // Outlive every recording: TearDown frees the last one.
  Capture first, second;
  std::vector<std::thread> tones;
};

// The user does or does not open the device list again after the device is back.
class HotplugBack : public Hotplug, public ::testing::WithParamInterface<bool> {};

TEST_P(HotplugBack, ADeviceThatComesBackRecordsTheToneAgainUnderItsName) {
  const bool listOpenedAgain = GetParam();
  NullSink sink("hotplug_sink", "HotplugSink");
  ASSERT_TRUE(sink.pluggedIn());
  const int number = awaitListed(sink.monitor());
  ASSERT_GE(number, 0) << "the new sink's monitor never showed";

  toneInto(sink, 6);
  const HRECORD one = startRecording(number, first);
  ASSERT_NE(one, 0u);
  EXPECT_TRUE(hearsTone(one)) << "the first take never heard the tone";
  ASSERT_TRUE(BASS_RecordFree());

  ASSERT_TRUE(sink.unplug());
  ASSERT_TRUE(sink.plugIn());
  int again = number;
  if (listOpenedAgain) {
    again = awaitListed(sink.monitor());
    ASSERT_GE(again, 0) << "the device is back but listed under another name";
  }
  toneInto(sink, 6);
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
  toneInto(sink, 6);
  const HRECORD handle = startRecording(number, take);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(hearsTone(handle));

  ASSERT_TRUE(sink.unplug());
  EXPECT_TRUE(waitUntil([&] { return leftLevel(handle) == 0.0; }, kDeadline))
      << "a gone device still shows a level";
  const auto beforeReturn = take.bytes();
  ASSERT_GT(beforeReturn.size(), 0u);
  ASSERT_TRUE(sink.plugIn());
  toneInto(sink, 6);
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
  EXPECT_EQ(BASS_RecordStart(48000, 2, 0, Capture::callback, &first), 0u);
  EXPECT_EQ(first.started(), 0);
  // Back again, the same number from the same list opens it.
  ASSERT_TRUE(sink.plugIn());
  EXPECT_NE(startRecording(number, first), 0u);
}

TEST_F(Hotplug, TwoDevicesOfOneNameAreListedApartAndEachRecordsItself) {
  NullSink a("twin_a", "TwinSink"), b("twin_b", "TwinSink");
  const int twinA = awaitListed("Monitor of TwinSink");
  const int twinB = awaitListed("Monitor of TwinSink (2)");
  ASSERT_GE(twinA, 0);
  ASSERT_GE(twinB, 0);
  ASSERT_NE(twinA, twinB);
  // SDL lists the newer one later: twin_b's monitor is "(2)".
  toneInto(b, 6);
  const HRECORD handle = startRecording(twinB, second);
  ASSERT_NE(handle, 0u);
  EXPECT_TRUE(hearsTone(handle)) << "\"(2)\" did not open twin_b's monitor";
  ASSERT_TRUE(BASS_RecordFree());

  const HRECORD other = startRecording(twinA, first);
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(first.waitForBlocks(5, kDeadline));
  EXPECT_LT(leftLevel(other), 0.01) << "twin_a's monitor heard what plays into twin_b";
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
