// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A whole recording on the real audio library and the real runtime: from
// SDL's disk driver, whose input is a file of known bytes, and from a real
// sound server's monitor of a sink that a tone is played into.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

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
#include "tests/recorder/memory_sndfile.h"
#include "tests/support/modal_driver.h"
#include "tests/support/null_sink.h"
#include "tests/support/runtime_session.h"
#include "tests/support/tone_level.h"
#include "values/values.h"

extern char** environ;

namespace sonavell::test {
namespace {

namespace fs = std::filesystem;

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

  click("按钮1");
  ASSERT_TRUE(RuntimeSession::pumpUntil(
      [&] { return recorder::take::length() >= bytes.size() + 4410; }, 20000))
      << "took " << recorder::take::length() << " bytes";
  click("按钮1");

  EXPECT_EQ(session->runtime().text("编辑框1"), "停止中");
  EXPECT_TRUE(session->runtime().enabled("按钮3"));
  ASSERT_GT(recorder::take::length(), bytes.size() + 44);
  EXPECT_EQ(
      std::vector<uint8_t>(recorder::take::data() + 44, recorder::take::data() + 44 + bytes.size()),
      bytes);
  recorder::MemorySndfile file(recorder::take::data(), recorder::take::length());
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file.info().samplerate, 22050);
  EXPECT_EQ(file.info().channels, 2);
  EXPECT_EQ(file.info().frames, sf_count_t((recorder::take::length() - 44) / 4));
}

// Plays a raw tone into a sink with the server's own player, with a buffer
// that rides out a busy machine's scheduling delays; the player is
// ended by its PID when the recording is done.
class Player {
 public:
  explicit Player(const fs::path& raw, const std::string& sink = "test_sink") {
    const std::string file = raw.string();
    const std::string device = "--device=" + sink;
    const char* argv[] = {"pacat",          device.c_str(),       "--rate=48000", "--channels=2",
                          "--format=s16le", "--latency-msec=200", file.c_str(),   nullptr};
    if (posix_spawnp(&pid_, "pacat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = 0;
  }
  ~Player() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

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
    peak = std::max(
        peak,
        std::abs(int(int16_t(recorder::take::data()[i] | recorder::take::data()[i + 1] << 8))));
  return peak;
}

TEST_F(RealCapture, ToneOnTheSoundServersMonitorIsRecordedAndSeenAsSignal) {
  if (!std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "no sound server: start one with tools/services.sh";
  const fs::path tone = writeTone(scratch());
  audio::testing::restartAudio();
  open();
  auto* devices = session->widget<QComboBox>("组合框1");
  ASSERT_NE(devices, nullptr);
  const int monitor = devices->findText("Monitor of TestSink");
  ASSERT_GE(monitor, 0) << "the sink's monitor is not among the capture devices";
  session->runtime().setSelectedIndex("组合框1", monitor);
  session->runtime().setSelectedIndex("组合框2", 5);  // 48000 Hz

  Player player(tone);
  ASSERT_TRUE(player.started());
  click("按钮1");
  // A server's capture takes a moment to get going; then a second and a
  // half of the tone.
  ASSERT_TRUE(RuntimeSession::pumpUntil(
      [] { return recorder::take::length() >= 48000u * 4 * 3 / 2; }, 20000))
      << "took " << recorder::take::length() << " bytes";
  RuntimeSession::pump(100);
  // The level test sees the tone: the spectrum keeps the canvas.
  EXPECT_EQ(values::spectrumActive, 1);
  EXPECT_NE(session->runtime().text("编辑框2"), "录制时间 00:00:00");
  click("按钮1");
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
  open();
  Runtime& ui = session->runtime();
  auto* devices = session->widget<QComboBox>("组合框1");
  ASSERT_NE(devices, nullptr);
  ASSERT_GE(devices->findText(QString::fromStdString(mic.monitor())), 0);
  ui.setSelectedIndex("组合框1", devices->findText(QString::fromStdString(mic.monitor())));
  ui.setSelectedIndex("组合框2", 5);  // 48000 Hz
  const auto heard = [&] {
    return values::spectrumActive == 1 && peakFrom(recorder::take::length() - kSecond / 10) > 8000;
  };

  auto player = std::make_unique<Player>(tone, mic.sinkName());
  click("按钮1");
  ASSERT_TRUE(RuntimeSession::pumpUntil(
      [&] { return recorder::take::length() >= kSecond && heard(); }, kDeadlineMs));
  ASSERT_TRUE(mic.unplug());
  // Nothing comes in: the no-signal warning takes the canvas.
  EXPECT_TRUE(RuntimeSession::pumpUntil([] { return values::spectrumActive == 0; }, kDeadlineMs));
  const std::vector<uint8_t> before(recorder::take::data(),
                                    recorder::take::data() + recorder::take::length());
  ASSERT_TRUE(mic.plugIn());
  player = std::make_unique<Player>(tone, mic.sinkName());
  EXPECT_TRUE(RuntimeSession::pumpUntil(
      [&] { return recorder::take::length() >= before.size() + kSecond && heard(); }, kDeadlineMs))
      << "the take did not go on once the device was back";
  click("按钮1");
  ASSERT_TRUE(ui.enabled("按钮3")) << "the take can be saved";
  EXPECT_TRUE(std::equal(before.begin(), before.end(), recorder::take::data() + 44))
      << "what came before is kept";

  ASSERT_TRUE(mic.unplug());
  ASSERT_TRUE(mic.plugIn());
  // The server tells of the device a moment later; then the user opens the list.
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return libraryLists(mic.monitor()); }, kDeadlineMs));
  devices->showPopup();
  devices->hidePopup();
  EXPECT_EQ(ui.entryText("组合框1", ui.selectedIndex("组合框1")), mic.monitor())
      << "the choice is kept by its name";
  player = std::make_unique<Player>(tone, mic.sinkName());
  click("按钮1");
  EXPECT_TRUE(RuntimeSession::pumpUntil(
      [&] { return recorder::take::length() >= kSecond && heard(); }, kDeadlineMs))
      << "the take after the device came back holds no tone";
  click("按钮1");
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
  open();
  Runtime& ui = session->runtime();
  auto* devices = session->widget<QComboBox>("组合框1");
  ASSERT_NE(devices, nullptr);
  const int index = devices->findText(QString::fromStdString(mic.monitor()));
  ASSERT_GE(index, 0);
  ui.setSelectedIndex("组合框1", index);
  ui.setSelectedIndex("组合框2", 5);  // 48000 Hz

  auto player = std::make_unique<Player>(tone, mic.sinkName());
  click("按钮1");
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return recorder::take::length() >= kSecond / 2; },
                                        kDeadlineMs));
  click("按钮1");
  player.reset();
  const std::vector<uint8_t> kept(recorder::take::data(),
                                  recorder::take::data() + recorder::take::length());
  const std::string size = ui.text("编辑框4");
  ASSERT_TRUE(ui.enabled("按钮3"));

  ASSERT_TRUE(mic.unplug());
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return !libraryLists(mic.monitor()); }, kDeadlineMs));
  std::vector<std::string> told;
  ModalDriver driver([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      told.push_back(box->text().toStdString());
      box->accept();
    }
  });
  click("按钮1");
  RuntimeSession::pump(100);
  ASSERT_EQ(told, std::vector<std::string>{"录音设备打开失败 , 设备可能已拔出或被占用！"});
  EXPECT_EQ(ui.text("按钮1"), "开始录音");
  EXPECT_TRUE(ui.enabled("按钮2"));
  EXPECT_TRUE(ui.enabled("按钮3"));
  EXPECT_EQ(ui.text("编辑框4"), size);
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
  open();
  Runtime& ui = session->runtime();
  auto* devices = session->widget<QComboBox>("组合框1");
  ASSERT_NE(devices, nullptr);
  const int index = devices->findText(QString::fromStdString(mic.monitor()));
  ASSERT_GE(index, 0);
  ui.setSelectedIndex("组合框1", index);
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
  click("按钮1");
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return !told.empty(); }, kDeadlineMs))
      << "the take whose device did not open was not told";
  EXPECT_EQ(told, std::vector<std::string>{"录音设备打开失败 , 设备可能已拔出或被占用！"});
  EXPECT_EQ(ui.text("按钮1"), "开始录音");
  EXPECT_EQ(ui.text("编辑框1"), "停止中");
  EXPECT_EQ(ui.text("按钮4"), "暂停录音");
  EXPECT_FALSE(ui.enabled("按钮4"));
  EXPECT_FALSE(ui.enabled("按钮2"));
  EXPECT_FALSE(ui.enabled("按钮3"));
  for (const char* list : {"组合框1", "组合框2", "组合框3"})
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
  auto* devices = session->widget<QComboBox>("组合框1");
  ASSERT_NE(devices, nullptr);
  ui.setSelectedIndex("组合框1", devices->findText(QString::fromStdString(second)));
  ASSERT_EQ(ui.entryText("组合框1", ui.selectedIndex("组合框1")), second);
  ui.setSelectedIndex("组合框2", 5);  // 48000 Hz

  ASSERT_TRUE(a.unplug());
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return !libraryLists(second); }, kDeadlineMs));
  ASSERT_TRUE(a.plugIn());
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return libraryLists(second); }, kDeadlineMs));
  devices->showPopup();
  devices->hidePopup();
  EXPECT_EQ(ui.entryText("组合框1", ui.selectedIndex("组合框1")), first)
      << "the choice did not follow its device to its new place";

  Player intoA(toneA, a.sinkName()), intoB(toneB, b.sinkName());
  ASSERT_TRUE(intoA.started() && intoB.started());
  const auto heardB = [&] {
    return recorder::take::length() >= kSecond &&
           toneLevel(recorder::take::data(), recorder::take::length(), 2500, 48000) > 0.2;
  };
  click("按钮1");
  EXPECT_TRUE(RuntimeSession::pumpUntil(heardB, kDeadlineMs)) << "the take never heard twin_b";
  click("按钮1");
  ASSERT_GT(recorder::take::length(), 44u);
  EXPECT_LT(toneLevel(recorder::take::data() + 44, recorder::take::length() - 44, 1000, 48000),
            0.01)
      << "the take holds twin_a's sound";
}

}  // namespace
}  // namespace sonavell::test
