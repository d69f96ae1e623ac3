// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window over the real audio library on a real sound server and a
// real X display: the device list read from the server, a take of a tone
// played into the test sink with the live monitor on, a pause, the preview
// played to its end, and the save through the real dialog. Here the window
// thread's handlers and timers meet the library's capture, output and server
// threads, so this is the suite the race checker judges them by. Without the
// test services (PULSE_SERVER, DISPLAY) it skips.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/image.h"
#include "app/windows/main_window.h"
#include "platform/qt/window_gone.h"
#include "recorder/take.h"
#include "tests/support/modal_driver.h"
#include "tests/support/runtime_session.h"
#include "tests/support/take_maker.h"
#include "values/values.h"

namespace sonavell::test {
namespace {

namespace fs = std::filesystem;
using namespace app::main_window;

// Generous: a loaded machine under the race checker is many times slower.
constexpr int kPatienceMs = 120000;

// 1000 Hz into the test sink, for as long as the player lives.
class TonePlayer {
 public:
  TonePlayer() {
    ::signal(SIGPIPE, SIG_IGN);  // a player that went away fails the write instead
    pipe_ = ::popen(
        "pacat --playback --raw --device=test_sink --latency-msec=100 --rate=48000 "
        "--channels=2 --format=s16le",
        "w");
    if (pipe_) writer_ = std::thread([this] { play(); });
  }
  ~TonePlayer() {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    if (pipe_) ::pclose(pipe_);
  }
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  bool playing() const { return pipe_ != nullptr; }

 private:
  // The player takes what the sink plays, so the pipe paces the writes.
  void play() {
    std::vector<int16_t> block(2 * 4800);
    for (long frame = 0; !stop_;) {
      for (size_t i = 0; i < block.size(); i += 2, ++frame)
        block[i] = block[i + 1] =
            int16_t(16000 * std::sin(2 * M_PI * 1000.0 * double(frame) / 48000.0));
      if (std::fwrite(block.data(), sizeof block[0], block.size(), pipe_) != block.size()) return;
    }
  }

  FILE* pipe_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What libsndfile reads in a WAV file: its rate, its sample width, its
// loudest sample (0 to 1); a rate of 0 when it cannot read the file.
struct Heard {
  int rate = 0, bits = 0;
  double peak = 0;
};

Heard readBack(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> samples(size_t(info.frames * info.channels));
  const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  if (read != info.frames) return {};
  Heard heard{info.samplerate, 0, 0};
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  heard.bits = subtype == SF_FORMAT_PCM_U8 ? 8 : subtype == SF_FORMAT_PCM_16 ? 16 : 32;
  for (float x : samples) heard.peak = std::max(heard.peak, double(std::abs(x)));
  return heard;
}

class RealAudioWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PULSE_SERVER") || !std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs the test services: eval \"$(tools/services.sh start DIR)\"";
    values::reset();
    session_ = std::make_unique<RuntimeSession>(*sonavell_image());
    // As the program watches its window.
    watch_ = std::make_unique<qt::WindowGoneWatch>(session_->window(), [this] { gone_ = true; });
    folder_ = fs::temp_directory_path() / ("sonavell-real-audio-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  void TearDown() override {
    watch_.reset();
    if (session_) session_->close();
    session_.reset();
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  Runtime& ui() { return session_->runtime(); }

  void click(const char* control) {
    auto* button = session_->widget<QAbstractButton>(control);
    ASSERT_NE(button, nullptr) << control;
    ASSERT_TRUE(button->isEnabled()) << control << " is disabled";
    QTest::mouseClick(button, Qt::LeftButton);
  }

  bool pumpUntil(const std::function<bool()>& done) {
    return RuntimeSession::pumpUntil(done, kPatienceMs);
  }

  // Opens the device list as a user does, which reads the devices from the
  // server again, and picks the first entry whose name starts with `prefix`.
  int pickDevice(const QString& prefix) {
    auto* list = session_->widget<QComboBox>(kDeviceList);
    if (!list) return -1;
    list->showPopup();
    RuntimeSession::pump(20);
    int found = -1;
    for (int i = 0; i < list->count() && found < 0; ++i)
      if (list->itemText(i).startsWith(prefix)) found = i;
    if (found >= 0) list->setCurrentIndex(found);
    list->hidePopup();
    return found;
  }

  // Saves through the dialog as `path`; the message box's text, empty when none came.
  QString saveAs(const fs::path& path) {
    QString message;
    ModalDriver driver([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path));
        return static_cast<QDialog*>(dialog)->accept();
      }
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        message = box->text();
        box->accept();
      }
    });
    click(kSaveButton);
    RuntimeSession::pump(50);
    EXPECT_FALSE(driver.timedOut());
    return message;
  }

  std::unique_ptr<RuntimeSession> session_;
  std::unique_ptr<qt::WindowGoneWatch> watch_;
  bool gone_ = false;
  fs::path folder_;
};

// A rate and a sample format as the user picks them in the lists.
struct TakeSettings {
  const char* name;
  int rateIndex, formatIndex;  // entries of the rate and format lists
  uint32_t rate, bytesPerSample;
};

// The defaults first; then every rate once and every format twice.
const TakeSettings kSettings[] = {
    {"22050Hz_16bit_default", 2, 1, 22050, 2}, {"8000Hz_8bit", 0, 0, 8000, 1},
    {"12000Hz_float", 1, 2, 12000, 4},         {"32000Hz_16bit", 3, 1, 32000, 2},
    {"44100Hz_8bit", 4, 0, 44100, 1},          {"48000Hz_float", 5, 2, 48000, 4},
};

class RealAudioTake : public RealAudioWindow, public testing::WithParamInterface<TakeSettings> {};

TEST_P(RealAudioTake, WithTheMonitorOnPausedPreviewedAndSaved) {
  const TakeSettings& settings = GetParam();
  const TonePlayer tone;
  ASSERT_TRUE(tone.playing());
  // The list fills once the server has answered, which on a loaded machine
  // may come after the window is up: the user opens it again.
  ASSERT_TRUE(pumpUntil([&] { return pickDevice("Monitor of") >= 0; }))
      << "the test sink's monitor is not in the device list";
  ui().setSelectedIndex(kRateList, settings.rateIndex);
  ui().setSelectedIndex(kFormatList, settings.formatIndex);

  click(kMonitorCheck);
  click(kRecordButton);
  ASSERT_EQ(ui().text(kStatusBox), "录制中");
  const uint32_t second = settings.rate * 2 * settings.bytesPerSample;
  ASSERT_TRUE(pumpUntil([&] { return recorder::take::length() >= second; }))
      << "the take never grew";

  click(kPauseButton);
  ASSERT_EQ(ui().text(kStatusBox), "暂停中");
  RuntimeSession::pump(300);  // the window runs on through the pause, the monitor with it
  const uint32_t paused = recorder::take::length();
  click(kPauseButton);
  ASSERT_EQ(ui().text(kStatusBox), "录制中");
  ASSERT_TRUE(pumpUntil([&] { return recorder::take::length() >= paused + second; }))
      << "the take did not go on after the pause";
  click(kRecordButton);
  click(kMonitorCheck);
  const std::vector<uint8_t> take = takeBytes();
  ASSERT_GT(take.size(), 2 * second);

  // The preview plays the take to its end and stops by itself.
  click(kPreviewButton);
  ASSERT_EQ(ui().text(kStatusBox), "试听中");
  EXPECT_TRUE(pumpUntil([&] { return ui().text(kStatusBox) == "停止中"; }))
      << "the preview never ended";

  const fs::path saved = folder_ / "take.wav";
  EXPECT_TRUE(saveAs(saved).startsWith(QStringLiteral("录音文件保存成功")));
  EXPECT_EQ(readFile(saved), take) << "the saved file is not the take";
  const Heard heard = readBack(saved);
  EXPECT_EQ(heard.rate, int(settings.rate));
  EXPECT_EQ(heard.bits, int(8 * settings.bytesPerSample));
  EXPECT_GT(heard.peak, 0.2) << "the take does not hold the tone";
  EXPECT_FALSE(gone_) << "the window was taken for destroyed";
}

INSTANTIATE_TEST_SUITE_P(Settings, RealAudioTake, testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// The native window destroyed by another client ends the program's loop;
// the watch reads the server's news on the window thread.
TEST_F(RealAudioWindow, TheWindowDestroyedFromOutsideIsSeen) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on an X display";
  const auto id = session_->window()->internalWinId();
  ASSERT_NE(id, 0u);
  ASSERT_EQ(std::system(("xdotool windowclose " + std::to_string(id)).c_str()), 0);
  EXPECT_TRUE(pumpUntil([&] { return gone_; })) << "the destruction went unseen";
}

}  // namespace
}  // namespace sonavell::test
