// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A whole recording on the real audio library and the real runtime: from
// SDL's disk driver, whose input is a file of known bytes, and from a real
// sound server's monitor of a sink that a tone is played into.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QMessageBox>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/image.h"
#include "platform/audio.h"
#include "platform/audio/calls/testing.h"
#include "recorder/take.h"
#include "tests/e2e/child_process.h"
#include "tests/recorder/memory_sndfile.h"
#include "tests/support/modal_driver.h"
#include "tests/support/null_sink.h"
#include "tests/support/runtime_session.h"
#include "tests/support/tone_level.h"
#include "values/values.h"
#include "app/windows/main_window.h"

// The main window's controls, by their roles.
namespace main_window = sonavell::app::main_window;

namespace sonavell::test {
namespace {

namespace fs = std::filesystem;
using sonavell::e2e::ChildProcess;

class RealCapture : public testing::Test {
 protected:
  void TearDown() override {
    if (session) session->close();
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIOFILE"})
      unsetenv(name);
    audio::testing::restartAudio();
    fs::remove_all(scratch());
  }

  void open() {
    values::reset();
    session = std::make_unique<RuntimeSession>(*sonavell_image());
  }

  void click(const char* name) {
    auto* b = session->widget<QAbstractButton>(name);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
  }

  fs::path scratch() {
    const fs::path dir =
        fs::temp_directory_path() / ("sonavell-capture-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
  }

  std::unique_ptr<RuntimeSession> session;
};

TEST_F(RealCapture, TheDiskDriversBytesArriveInTheTakeExactly) {
  // Half a second of 22050 Hz 16-bit stereo, every byte different from its
  // neighbours; the driver delivers it in real time, then silence.
  const fs::path input = scratch() / "in.raw";
  std::vector<uint8_t> bytes(44100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251 + 1);
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", (scratch() / "out.raw").c_str(), 1);
  audio::testing::restartAudio();
  open();

  click(main_window::kRecordButton);
  ASSERT_TRUE(
      RuntimeSession::pumpUntil([&] { return recorder::take::length() >= bytes.size() + 4410; }, 20000))
      << "took " << recorder::take::length() << " bytes";
  click(main_window::kRecordButton);

  EXPECT_EQ(session->runtime().text(main_window::kStatusBox), "停止中");
  EXPECT_TRUE(session->runtime().enabled(main_window::kSaveButton));
  ASSERT_GT(recorder::take::length(), bytes.size() + 44);
  EXPECT_EQ(std::vector<uint8_t>(recorder::take::data() + 44, recorder::take::data() + 44 + bytes.size()), bytes);
  recorder::MemorySndfile file(recorder::take::data(), recorder::take::length());
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file.info().samplerate, 22050);
  EXPECT_EQ(file.info().channels, 2);
  EXPECT_EQ(file.info().frames, sf_count_t((recorder::take::length() - 44) / 4));
}

// The server's own player of a raw tone into a sink, with a buffer that
// rides out a busy machine's scheduling delays; a ChildProcess of it is
// ended by its PID when the recording is done.
std::vector<std::string> tonePlayer(const fs::path& raw, const std::string& sink = "test_sink") {
  return {"pacat",          "--device=" + sink,   "--rate=48000", "--channels=2",
          "--format=s16le", "--latency-msec=200", raw.string()};
}

// Eight seconds of a tone (1 kHz unless told) at half scale, 48000 Hz 16-bit stereo.
fs::path writeTone(const fs::path& folder, int hz = 1000) {
  const fs::path tone = folder / ("tone" + std::to_string(hz) + ".raw");
  std::vector<int16_t> samples(48000 * 2 * 8);
  for (size_t f = 0; f < samples.size() / 2; ++f)
    samples[2 * f] = samples[2 * f + 1] =
        int16_t(16000 * std::sin(2 * M_PI * hz * double(f) / 48000));
  std::ofstream(tone, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
  return tone;
}

// The loudest 16-bit sample of the take's bytes from `from` on.
int peakFrom(uint32_t from) {
  int peak = 0;
  for (uint32_t i = from; i + 1 < recorder::take::length(); i += 2)
    peak = std::max(peak, std::abs(int(int16_t(recorder::take::data()[i] | recorder::take::data()[i + 1] << 8))));
  return peak;
}

TEST_F(RealCapture, ToneOnTheSoundServersMonitorIsRecordedAndSeenAsSignal) {
  if (!std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "no sound server: start one with tools/services.sh";
  const fs::path tone = writeTone(scratch());
  audio::testing::restartAudio();
  open();
  auto* devices = session->widget<QComboBox>(main_window::kDeviceList);
  ASSERT_NE(devices, nullptr);
  const int monitor = devices->findText("Monitor of TestSink");
  ASSERT_GE(monitor, 0) << "the sink's monitor is not among the capture devices";
  session->runtime().setSelectedIndex(main_window::kDeviceList, monitor);
  session->runtime().setSelectedIndex(main_window::kRateList, 5);  // 48000 Hz

  ChildProcess playing(tonePlayer(tone));
  ASSERT_TRUE(playing.running()) << "pacat ended at once";
  click(main_window::kRecordButton);
  // A server's capture takes a moment to get going; then a second and a
  // half of the tone.
  ASSERT_TRUE(RuntimeSession::pumpUntil([] { return recorder::take::length() >= 48000u * 4 * 3 / 2; }, 20000))
      << "took " << recorder::take::length() << " bytes";
  RuntimeSession::pump(100);
  // The level test sees the tone: the spectrum keeps the canvas.
  EXPECT_EQ(values::spectrumActive, 1);
  EXPECT_NE(session->runtime().text(main_window::kElapsedBox), "录制时间 00:00:00");
  click(main_window::kRecordButton);
  recorder::MemorySndfile file(recorder::take::data(), recorder::take::length());
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file.info().samplerate, 48000);
  EXPECT_GT(peakFrom(44), 8000);
}

bool libraryLists(const std::string& name) {
  BASS_DEVICEINFO info{};
  for (DWORD n = 0; BASS_RecordGetDeviceInfo(n, &info); ++n)
    if (info.name != nullptr && info.name == name) return true;
  return false;
}

// The user's microphone is unplugged and plugged in again, in the middle of a
// take and between two takes: the take goes on once it is back, keeps what
// came before, and the next take, after the list was opened again, records
// from it by its name.
TEST_F(RealCapture, ADeviceUnpluggedAndPluggedInAgainRecordsOnByItsName) {
  if (!std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "no sound server: start one with tools/services.sh";
  // Generous: how long this waits for the server and the window, not what it judges.
  constexpr int kDeadlineMs = 15000;
  constexpr uint32_t kSecond = 48000 * 4;  // 48000 Hz 16-bit stereo
  const fs::path tone = writeTone(scratch());
  NullSink mic("replug_sink", "ReplugSink");
  ASSERT_TRUE(mic.pluggedIn());
  audio::testing::restartAudio();
  // The library lists what the server reported, once the server has told it.
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return libraryLists(mic.monitor()); }, kDeadlineMs));
  open();
  Runtime& ui = session->runtime();
  auto* devices = session->widget<QComboBox>(main_window::kDeviceList);
  ASSERT_NE(devices, nullptr);
  ASSERT_GE(devices->findText(QString::fromStdString(mic.monitor())), 0);
  ui.setSelectedIndex(main_window::kDeviceList, devices->findText(QString::fromStdString(mic.monitor())));
  ui.setSelectedIndex(main_window::kRateList, 5);  // 48000 Hz
  const auto heard = [&] {
    return values::spectrumActive == 1 && peakFrom(recorder::take::length() - kSecond / 10) > 8000;
  };

  auto player = std::make_unique<ChildProcess>(tonePlayer(tone, mic.sinkName()));
  click(main_window::kRecordButton);
  ASSERT_TRUE(
      RuntimeSession::pumpUntil([&] { return recorder::take::length() >= kSecond && heard(); }, kDeadlineMs));
  ASSERT_TRUE(mic.unplug());
  // Nothing comes in: the no-signal warning takes the canvas.
  EXPECT_TRUE(RuntimeSession::pumpUntil([] { return values::spectrumActive == 0; }, kDeadlineMs));
  const std::vector<uint8_t> before(recorder::take::data(), recorder::take::data() + recorder::take::length());
  ASSERT_TRUE(mic.plugIn());
  player = std::make_unique<ChildProcess>(tonePlayer(tone, mic.sinkName()));
  EXPECT_TRUE(RuntimeSession::pumpUntil(
      [&] { return recorder::take::length() >= before.size() + kSecond && heard(); }, kDeadlineMs))
      << "the take did not go on once the device was back";
  click(main_window::kRecordButton);
  ASSERT_TRUE(ui.enabled(main_window::kSaveButton)) << "the take can be saved";
  EXPECT_TRUE(std::equal(before.begin(), before.end(), recorder::take::data() + 44))
      << "what came before is kept";

  ASSERT_TRUE(mic.unplug());
  ASSERT_TRUE(mic.plugIn());
  // The server tells of the device a moment later; then the user opens the list.
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return libraryLists(mic.monitor()); }, kDeadlineMs));
  devices->showPopup();
  devices->hidePopup();
  EXPECT_EQ(ui.entryText(main_window::kDeviceList, ui.selectedIndex(main_window::kDeviceList)), mic.monitor())
      << "the choice is kept by its name";
  player = std::make_unique<ChildProcess>(tonePlayer(tone, mic.sinkName()));
  click(main_window::kRecordButton);
  EXPECT_TRUE(
      RuntimeSession::pumpUntil([&] { return recorder::take::length() >= kSecond && heard(); }, kDeadlineMs))
      << "the take after the device came back holds no tone";
  click(main_window::kRecordButton);
  EXPECT_GT(peakFrom(44), 8000);
}

// A device unplugged between two takes: the real library refuses to start
// on it, and the take before stays whole, to be heard and saved.
TEST_F(RealCapture, ADeviceGoneBeforeTheNextTakeKeepsTheLastOne) {
  if (!std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "no sound server: start one with tools/services.sh";
  constexpr int kDeadlineMs = 15000;
  constexpr uint32_t kSecond = 48000 * 4;
  const fs::path tone = writeTone(scratch());
  NullSink mic("gone_sink", "GoneSink");
  ASSERT_TRUE(mic.pluggedIn());
  audio::testing::restartAudio();
  // The library lists what the server reported, once the server has told it.
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return libraryLists(mic.monitor()); }, kDeadlineMs));
  open();
  Runtime& ui = session->runtime();
  auto* devices = session->widget<QComboBox>(main_window::kDeviceList);
  ASSERT_NE(devices, nullptr);
  const int index = devices->findText(QString::fromStdString(mic.monitor()));
  ASSERT_GE(index, 0);
  ui.setSelectedIndex(main_window::kDeviceList, index);
  ui.setSelectedIndex(main_window::kRateList, 5);  // 48000 Hz

  auto player = std::make_unique<ChildProcess>(tonePlayer(tone, mic.sinkName()));
  click(main_window::kRecordButton);
  ASSERT_TRUE(
      RuntimeSession::pumpUntil([&] { return recorder::take::length() >= kSecond / 2; }, kDeadlineMs));
  click(main_window::kRecordButton);
  player.reset();
  const std::vector<uint8_t> kept(recorder::take::data(), recorder::take::data() + recorder::take::length());
  const std::string size = ui.text(main_window::kTakeSizeBox);
  ASSERT_TRUE(ui.enabled(main_window::kSaveButton));

  ASSERT_TRUE(mic.unplug());
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return !libraryLists(mic.monitor()); }, kDeadlineMs));
  std::vector<std::string> told;
  ModalDriver driver([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      told.push_back(box->text().toStdString());
      box->accept();
    }
  });
  click(main_window::kRecordButton);
  RuntimeSession::pump(100);
  ASSERT_EQ(told, std::vector<std::string>{"录音设备打开失败 , 设备可能已拔出或被占用！"});
  EXPECT_EQ(ui.text(main_window::kRecordButton), "开始录音");
  EXPECT_TRUE(ui.enabled(main_window::kPreviewButton));
  EXPECT_TRUE(ui.enabled(main_window::kSaveButton));
  EXPECT_EQ(ui.text(main_window::kTakeSizeBox), size);
  ASSERT_EQ(recorder::take::length(), kept.size());
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), recorder::take::data())) << "the take changed";
  EXPECT_FALSE(driver.timedOut());
}

// A device unplugged after the list was read, and chosen from it: the start
// on the sound server returns before the device would open, and the real
// library then finds it gone. The window is told as of a refused start and
// goes back to idle, with nothing recorded.
TEST_F(RealCapture, ADeviceFoundGoneOnlyAfterTheStartIsToldAndEndsTheTake) {
  if (!std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "no sound server: start one with tools/services.sh";
  constexpr int kDeadlineMs = 15000;
  NullSink mic("late_gone_sink", "LateGoneSink");
  ASSERT_TRUE(mic.pluggedIn());
  audio::testing::restartAudio();
  // The library lists what the server reported, once the server has told it.
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return libraryLists(mic.monitor()); }, kDeadlineMs));
  open();
  Runtime& ui = session->runtime();
  auto* devices = session->widget<QComboBox>(main_window::kDeviceList);
  ASSERT_NE(devices, nullptr);
  const int index = devices->findText(QString::fromStdString(mic.monitor()));
  ASSERT_GE(index, 0);
  ui.setSelectedIndex(main_window::kDeviceList, index);
  ASSERT_TRUE(mic.unplug());
  // Gone from the server, while the list, not walked again, still names it.
  const std::string stillThere =
      "pactl list short sources | grep -q " + mic.sinkName() + ".monitor";
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return std::system(stillThere.c_str()) != 0; },
                                        kDeadlineMs));
  std::vector<std::string> told;
  ModalDriver driver([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      told.push_back(box->text().toStdString());
      box->accept();
    }
  });
  click(main_window::kRecordButton);
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return !told.empty(); }, kDeadlineMs))
      << "the take whose device did not open was not told";
  EXPECT_EQ(told, std::vector<std::string>{"录音设备打开失败 , 设备可能已拔出或被占用！"});
  EXPECT_EQ(ui.text(main_window::kRecordButton), "开始录音");
  EXPECT_EQ(ui.text(main_window::kStatusBox), "停止中");
  EXPECT_EQ(ui.text(main_window::kPauseButton), "暂停录音");
  EXPECT_FALSE(ui.enabled(main_window::kPauseButton));
  EXPECT_FALSE(ui.enabled(main_window::kPreviewButton));
  EXPECT_FALSE(ui.enabled(main_window::kSaveButton));
  for (const char* list : {main_window::kDeviceList, main_window::kRateList, main_window::kFormatList})
    EXPECT_TRUE(ui.enabled(list)) << list;
  EXPECT_EQ(recorder::take::length(), 0u);
  EXPECT_FALSE(driver.timedOut());
}

// Two headsets alike, the second chosen. The first, plugged in again, comes
// back behind the chosen one and takes over its "(2)": the list keeps the
// choice on the chosen device, and the take holds its sound (2500 Hz) and
// none of the other's (1000 Hz).
TEST_F(RealCapture, TheChosenOfTwoAlikeDevicesStaysChosenWhenTheOtherComesBack) {
#ifndef SONAVELL_HAS_PULSE
  GTEST_SKIP() << "built without our own client of the server, which alone tells the two apart";
#endif
  if (!std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "no sound server: start one with tools/services.sh";
  constexpr int kDeadlineMs = 15000;
  constexpr uint32_t kSecond = 48000 * 4;
  const std::string first = "Monitor of XSink", second = "Monitor of XSink (2)";
  const fs::path toneA = writeTone(scratch(), 1000), toneB = writeTone(scratch(), 2500);
  NullSink a("twin_a", "XSink"), b("twin_b", "XSink");
  audio::testing::restartAudio();
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return libraryLists(second); }, kDeadlineMs));
  open();
  Runtime& ui = session->runtime();
  auto* devices = session->widget<QComboBox>(main_window::kDeviceList);
  ASSERT_NE(devices, nullptr);
  ui.setSelectedIndex(main_window::kDeviceList, devices->findText(QString::fromStdString(second)));
  ASSERT_EQ(ui.entryText(main_window::kDeviceList, ui.selectedIndex(main_window::kDeviceList)), second);
  ui.setSelectedIndex(main_window::kRateList, 5);  // 48000 Hz

  ASSERT_TRUE(a.unplug());
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return !libraryLists(second); }, kDeadlineMs));
  ASSERT_TRUE(a.plugIn());
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return libraryLists(second); }, kDeadlineMs));
  devices->showPopup();
  devices->hidePopup();
  EXPECT_EQ(ui.entryText(main_window::kDeviceList, ui.selectedIndex(main_window::kDeviceList)), first)
      << "the choice did not follow its device to its new place";

  ChildProcess intoA(tonePlayer(toneA, a.sinkName())), intoB(tonePlayer(toneB, b.sinkName()));
  ASSERT_TRUE(intoA.running() && intoB.running()) << "pacat ended at once";
  const auto heardB = [&] {
    return recorder::take::length() >= kSecond && toneLevel(recorder::take::data(), recorder::take::length(), 2500, 48000) > 0.2;
  };
  click(main_window::kRecordButton);
  EXPECT_TRUE(RuntimeSession::pumpUntil(heardB, kDeadlineMs)) << "the take never heard twin_b";
  click(main_window::kRecordButton);
  ASSERT_GT(recorder::take::length(), 44u);
  EXPECT_LT(toneLevel(recorder::take::data() + 44, recorder::take::length() - 44, 1000, 48000), 0.01)
      << "the take holds twin_a's sound";
}

}  // namespace
}  // namespace sonavell::test
