// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Capture and the live monitor through the real main window, over the
// scripted audio library: which arguments the settings become, what every
// block leaves behind, pause and resume, the monitor switch, a device that
// fails, and a take that fills up and stops its recording by itself.
#include <QMessageBox>
#include <QTimer>
#include <cstring>

#include "tests/app/main_window_fixture.h"
#include "tests/recorder/made_up_memory.h"
#include "tests/recorder/memory_sndfile.h"
#include "tests/support/modal_driver.h"
#include "app/windows/main_window.h"

// The main window's controls, by their roles.
namespace main_window = sonavell::app::main_window;

namespace sonavell::test {
namespace {

using scripted::callsNamed;
using sonavell::test::ModalDriver;
using sonavell::test::SeenMessage;

class Capture : public MainWindowTest {};

TEST_F(Capture, TheListsSettingsBecomeTheRecordingsArguments) {
  const struct {
    int rateIndex, formatIndex;
    const char* radio;
    int64_t rate, flags;
  } cases[] = {
      {4, 1, main_window::kWaveformRadio, 44100, 0},     {4, 0, main_window::kBarsRadio, 44100, 1},
      {4, 2, main_window::kWaveformRadio, 44100, 0x100}, {0, 0, main_window::kBarsRadio, 8000, 1},
      {1, 1, main_window::kWaveformRadio, 12000, 0},     {2, 1, main_window::kWaveformRadio, 22050, 0},
      {3, 2, main_window::kBarsRadio, 32000, 0x100}, {5, 2, main_window::kWaveformRadio, 48000, 0x100},
  };
  for (const auto& c : cases) {
    scripted::clearCalls();
    ui().setSelectedIndex(main_window::kRateList, c.rateIndex);
    ui().setSelectedIndex(main_window::kFormatList, c.formatIndex);
    click(c.radio);
    click(main_window::kRecordButton);
    const auto starts = callsNamed("BASS_RecordStart");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args[0], c.rate);
    EXPECT_EQ(starts[0].args[1], 2);  // always two channels, whatever the radio buttons say
    EXPECT_EQ(starts[0].args[2], c.flags);
    EXPECT_EQ(starts[0].args[4], 0);
    click(main_window::kRecordButton);
  }
}

TEST_F(Capture, OpeningFreesThePreviewThenOpensTheSelectedDevice) {
  values::previewStream = 77;
  scripted::clearCalls();
  click(main_window::kRecordButton);
  const auto calls = scripted::calls();
  std::vector<std::string> names;
  for (const auto& c : calls)
    if (c.name == "BASS_StreamFree" || c.name == "BASS_RecordInit" || c.name == "BASS_RecordStart")
      names.push_back(c.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"BASS_StreamFree", "BASS_RecordInit", "BASS_RecordStart"}));
  EXPECT_EQ(callsNamed("BASS_StreamFree")[0].args[0], 77);
  EXPECT_EQ(callsNamed("BASS_RecordInit")[0].args[0],
            1);  // the second device, selected at start-up
  click(main_window::kRecordButton);

  scripted::clearCalls();
  ui().setSelectedIndex(main_window::kDeviceList, -1);
  click(main_window::kRecordButton);
  EXPECT_EQ(callsNamed("BASS_RecordInit")[0].args[0], -1);  // the default device
}

TEST_F(Capture, EveryBlockGoesIntoTheTakeInOrder) {
  click(main_window::kRecordButton);
  const auto a = block(17640, 0), b = block(17640, 17640), c = block(8820, 35280);
  for (const auto* blk : {&a, &b, &c}) EXPECT_TRUE(deliver(*blk));
  EXPECT_EQ(recorder::take::length(), 44100u);
  EXPECT_EQ(values::lastBlockSize.load(), 8820u);
  EXPECT_EQ(values::captureHandle.load(), scripted::recordHandle());
  EXPECT_EQ(takeBytes(), block(44100, 0));

  click(main_window::kRecordButton);
  ASSERT_EQ(recorder::take::length(), 44144u);
  recorder::MemorySndfile file(recorder::take::data(), recorder::take::length());
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file.info().samplerate, 22050);  // the rate selected at start-up
  EXPECT_EQ(file.info().format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(file.rawSamples(44100), block(44100, 0));
}

TEST_F(Capture, APausedCaptureDeliversNothingAndResumesIntoTheSameTake) {
  click(main_window::kRecordButton);
  EXPECT_TRUE(deliver(block(1000, 0)));
  click(main_window::kPauseButton);
  EXPECT_TRUE(scripted::recordPaused());
  EXPECT_FALSE(deliver(block(1000, 5000)));
  EXPECT_EQ(recorder::take::length(), 1000u);
  click(main_window::kPauseButton);
  EXPECT_FALSE(scripted::recordPaused());
  EXPECT_TRUE(deliver(block(1000, 1000)));
  EXPECT_EQ(takeBytes(), block(2000, 0));
}

TEST_F(Capture, APauseBeforeTheFirstBlockPausesThisRecording) {
  click(main_window::kRecordButton);  // an earlier recording's handle must not be what the pause reaches
  deliver(block(100));
  click(main_window::kRecordButton);
  click(main_window::kRecordButton);
  const DWORD current = scripted::recordHandle();
  click(main_window::kPauseButton);
  EXPECT_TRUE(scripted::recordPaused());
  EXPECT_EQ(callsNamed("BASS_ChannelPause").back().args[0], int64_t(current));
  EXPECT_FALSE(deliver(block(100)));
}

TEST_F(Capture, TheMonitorPlaysBlocksOnlyWhileTicked) {
  click(main_window::kMonitorCheck);
  const auto creates = callsNamed("BASS_StreamCreate");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].args[0], 22050);
  EXPECT_EQ(creates[0].args[1], 2);
  EXPECT_EQ(creates[0].args[2], 0);
  EXPECT_EQ(creates[0].args[3], int64_t(-1));  // a push stream
  const DWORD first = values::monitorStream;
  ASSERT_TRUE(scripted::streamAlive(first));

  click(main_window::kRecordButton);
  deliver(block(400, 0));
  EXPECT_EQ(scripted::pushed(first), block(400, 0));
  EXPECT_TRUE(scripted::streamPlaying(first));

  click(main_window::kMonitorCheck);  // unticked: silent at once, the take goes on
  EXPECT_FALSE(scripted::streamAlive(first));
  deliver(block(400, 400));
  EXPECT_EQ(recorder::take::length(), 800u);

  click(main_window::kMonitorCheck);
  const DWORD second = values::monitorStream;
  ASSERT_NE(second, first);
  deliver(block(400, 800));
  EXPECT_EQ(scripted::pushed(second), block(400, 800));  // from the next block on
  EXPECT_EQ(takeBytes(), block(1200, 0));
}

TEST_F(Capture, AMonitorInAnotherLayoutIsMadeAgainInTheRecordingsLayout) {
  click(main_window::kMonitorCheck);  // 22050 Hz, 16-bit
  const DWORD old = values::monitorStream;
  ui().setSelectedIndex(main_window::kRateList, 5);
  ui().setSelectedIndex(main_window::kFormatList, 2);
  click(main_window::kRecordButton);
  const DWORD now = values::monitorStream;
  ASSERT_NE(now, old);
  EXPECT_FALSE(scripted::streamAlive(old));
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(now, &info));
  EXPECT_EQ(info.freq, 48000u);
  EXPECT_EQ(info.flags & BASS_SAMPLE_FLOAT, DWORD(BASS_SAMPLE_FLOAT));
  deliver(block(800));
  EXPECT_EQ(scripted::pushed(now), block(800));
  click(main_window::kRecordButton);

  // The same layout keeps its stream.
  click(main_window::kRecordButton);
  EXPECT_EQ(values::monitorStream.load(), now);
}

// Gone or busy when the take starts: the user is told at once, and nothing
// pretends to record.
TEST_F(Capture, ADeviceThatFailsToOpenIsToldAndLeavesTheRecorderIdle) {
  scripted::failRecordInit(true);
  std::vector<SeenMessage> seen;
  ModalDriver driver([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.push_back({box->windowTitle(), box->text(), box->icon()});
      box->accept();
    }
  });
  click(main_window::kRecordButton);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title.toStdString(), "系统提示");
  EXPECT_EQ(seen[0].text.toStdString(), "录音设备打开失败 , 设备可能已拔出或被占用！");
  EXPECT_EQ(seen[0].icon, int(QMessageBox::Critical));
  EXPECT_FALSE(deliver(block(1000)));
  EXPECT_EQ(recorder::take::length(), 0u);
  EXPECT_EQ(ui().text(main_window::kRecordButton), "开始录音");
  EXPECT_EQ(ui().text(main_window::kStatusBox), "停止中");
  EXPECT_FALSE(ui().enabled(main_window::kPauseButton));
  EXPECT_FALSE(ui().enabled(main_window::kPreviewButton));
  EXPECT_FALSE(ui().enabled(main_window::kSaveButton));
  for (const char* list : {main_window::kDeviceList, main_window::kRateList, main_window::kFormatList})
    EXPECT_TRUE(ui().enabled(list)) << list;
  EXPECT_EQ(scripted::recordHandle(), 0u);

  // Once the device is there again, the next press records.
  scripted::failRecordInit(false);
  click(main_window::kRecordButton);
  EXPECT_TRUE(deliver(block(1000)));
  click(main_window::kRecordButton);
  EXPECT_EQ(recorder::take::length(), 1000u + 44u);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(driver.timedOut());
}

// On a sound server the start returns before the device opens; one that
// then fails to open is told as a refused start is, and the window goes back
// to idle. A failure told for a recording already stopped changes nothing.
TEST_F(Capture, ADeviceThatFailsAfterTheStartReturnedIsToldAndEndsTheTake) {
  std::vector<SeenMessage> seen;
  ModalDriver driver([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.push_back({box->windowTitle(), box->text(), box->icon()});
      box->accept();
    }
  });
  click(main_window::kRecordButton);
  ASSERT_NE(scripted::recordHandle(), 0u);
  ASSERT_EQ(ui().text(main_window::kRecordButton), "停止录音");
  ASSERT_TRUE(scripted::failDeviceLater());
  ASSERT_TRUE(RuntimeSession::pumpUntil([&] { return !seen.empty(); }, 2000));
  EXPECT_EQ(seen[0].title.toStdString(), "系统提示");
  EXPECT_EQ(seen[0].text.toStdString(), "录音设备打开失败 , 设备可能已拔出或被占用！");
  EXPECT_EQ(seen[0].icon, int(QMessageBox::Critical));
  EXPECT_EQ(scripted::recordHandle(), 0u) << "the recording was not freed";
  EXPECT_EQ(ui().text(main_window::kRecordButton), "开始录音");
  EXPECT_EQ(ui().text(main_window::kStatusBox), "停止中");
  EXPECT_EQ(ui().text(main_window::kIndicatorLabel), "等待录音中");
  EXPECT_EQ(ui().text(main_window::kPauseButton), "暂停录音");
  EXPECT_FALSE(ui().enabled(main_window::kPauseButton));
  EXPECT_FALSE(ui().enabled(main_window::kPreviewButton));
  EXPECT_FALSE(ui().enabled(main_window::kSaveButton));
  auto* timer = session().window()->findChild<QTimer*>(main_window::kRecordingTimer);
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->isActive()) << "the recording timer still runs";
  EXPECT_EQ(values::spectrumActive, 0);
  for (const char* list : {main_window::kDeviceList, main_window::kRateList, main_window::kFormatList})
    EXPECT_TRUE(ui().enabled(list)) << list;

  // The next take records; a failure told late for the one before it, or
  // for a take the user stopped already, leaves it alone.
  click(main_window::kRecordButton);
  const DWORD second = scripted::recordHandle();
  ASSERT_NE(second, 0u);
  EXPECT_TRUE(deliver(block(1000)));
  click(main_window::kRecordButton);
  EXPECT_FALSE(scripted::failDeviceLater()) << "a stopped recording has no sync to run";
  RuntimeSession::pump(100);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(recorder::take::length(), 1000u + 44u);
  EXPECT_TRUE(ui().enabled(main_window::kPreviewButton));
  EXPECT_FALSE(driver.timedOut());
}

// The device is opened before the last take is let go: a refusal leaves
// that take to be heard and saved, and every readout as it was.
TEST_F(Capture, ADeviceThatFailsToOpenKeepsTheLastTake) {
  click(main_window::kRecordButton);
  const auto kept = block(8820, 7);
  ASSERT_TRUE(deliver(kept));
  click(main_window::kRecordButton);
  const std::vector<uint8_t> image = takeBytes();
  ASSERT_EQ(image.size(), kept.size() + 44);
  ui().setText(main_window::kElapsedBox, "录制时间 00:00:03");
  ui().setText(main_window::kBlockSizeBox, "每帧大小 8.61 KB");
  const std::string takeSize = ui().text(main_window::kTakeSizeBox);

  scripted::failRecordInit(true);
  std::vector<SeenMessage> seen;
  ModalDriver driver([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.push_back({box->windowTitle(), box->text(), box->icon()});
      box->accept();
    }
  });
  click(main_window::kRecordButton);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text.toStdString(), "录音设备打开失败 , 设备可能已拔出或被占用！");
  EXPECT_EQ(takeBytes(), image);
  EXPECT_EQ(ui().text(main_window::kRecordButton), "开始录音");
  EXPECT_EQ(ui().text(main_window::kStatusBox), "停止中");
  EXPECT_EQ(ui().text(main_window::kElapsedBox), "录制时间 00:00:03");
  EXPECT_EQ(ui().text(main_window::kBlockSizeBox), "每帧大小 8.61 KB");
  EXPECT_EQ(ui().text(main_window::kTakeSizeBox), takeSize);
  EXPECT_EQ(ui().text(main_window::kIndicatorLabel), "等待录音中");
  EXPECT_TRUE(ui().enabled(main_window::kPreviewButton));
  EXPECT_TRUE(ui().enabled(main_window::kSaveButton));
  EXPECT_FALSE(ui().enabled(main_window::kPauseButton));
  for (const char* list : {main_window::kDeviceList, main_window::kRateList, main_window::kFormatList})
    EXPECT_TRUE(ui().enabled(list)) << list;
  EXPECT_EQ(values::spectrumActive, 0);
  EXPECT_EQ(scripted::recordHandle(), 0u);

  // The kept take plays back whole.
  scripted::clearCalls();
  click(main_window::kPreviewButton);
  const auto opened = callsNamed("BASS_StreamCreateFile");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].args[1], int64_t(reinterpret_cast<intptr_t>(recorder::take::data())));
  EXPECT_EQ(opened[0].args[3], int64_t(image.size()));
  click(main_window::kPreviewButton);
  EXPECT_FALSE(driver.timedOut());
}

// Blocks that come while the start is still letting the last take go are
// held back, never written into that take, and go first into the new one.
TEST_F(Capture, BlocksCapturedBeforeTheNewTakeIsReadyOpenIt) {
  const struct {
    const char* name;
    bool anotherBlock;
  } cases[] = {{"then another block", true}, {"then the stop", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    click(main_window::kRecordButton);
    ASSERT_TRUE(deliver(block(4000, 1)));
    click(main_window::kRecordButton);

    const auto early = block(1200, 50), later = block(800, 1250);
    scripted::deliverWhenStarted({early});
    click(main_window::kRecordButton);
    std::vector<uint8_t> want = early;
    if (c.anotherBlock) {
      ASSERT_TRUE(deliver(later));
      want.insert(want.end(), later.begin(), later.end());
    }
    click(main_window::kRecordButton);
    ASSERT_EQ(recorder::take::length(), want.size() + 44);
    EXPECT_EQ(std::vector<uint8_t>(recorder::take::data() + 44, recorder::take::data() + recorder::take::length()), want);
  }
}

class FullTake : public MainWindowTest {
  uint32_t takeLimit() override { return 40002; }  // not a whole number of 16-bit frames
};

constexpr uint64_t kCgroupLimit = uint64_t{512} << 20;
const std::string kUsageFile = "sys/fs/cgroup/memory/rec/memory.usage_in_bytes";

struct FullCase {
  const char* name;
  bool wavLimit;  // the take reaches its WAV limit (else memory runs out)
  // What the cgroup has left beyond what the take keeps free; it fills as
  // the blocks come. Negative: less than that from the start.
  int64_t room;
  const char* message;
  bool takeKept;
};

const FullCase kFullCases[] = {
    {"wav_limit", true, int64_t{256} << 20,
     "录音已达到 WAV 文件的 4 GB 上限，录音已停止。已录制的内容可以试听和保存。", true},
    {"memory_runs_out", false, 40000, "内存不足，录音已停止。已录制的内容可以试听和保存。", true},
    {"no_memory_from_the_start", false, -1, "内存不足，无法录音。", false},
};

// A take that cannot grow stops its recording as the record button would,
// and a message box of the program's own says why, once the take behind it
// can be heard and saved.
TEST_F(FullTake, AFullTakeStopsItsRecordingAsTheRecordButtonWouldAndSaysWhy) {
  // Every format a user can pick, each at a rate of its own.
  const struct {
    const char* name;
    int rateIndex, formatIndex;
    uint32_t frameBytes;
  } formats[] = {
      {"22050 Hz 16 bit", 2, 1, 4}, {"8000 Hz 8 bit", 0, 0, 2}, {"48000 Hz float", 5, 2, 8}};
  for (const auto& f : formats)
    for (const FullCase& c : kFullCases) {
      SCOPED_TRACE(std::string(c.name) + ", " + f.name);
      ui().setSelectedIndex(main_window::kRateList, f.rateIndex);
      ui().setSelectedIndex(main_window::kFormatList, f.formatIndex);
      test::MadeUpMemory tree(test::MadeUpMemory::v1(kCgroupLimit, 0));
      recorder::take::setSampleByteLimit(c.wavLimit ? 40002 : 0);
      recorder::take::setMemorySources(tree.sources());
      const uint64_t usage0 = kCgroupLimit - recorder::kTakeKeepsFree - c.room;
      tree.write(kUsageFile, std::to_string(usage0));
      std::vector<SeenMessage> seen;
      bool enabledBehindTheBox = false;
      ModalDriver driver([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          seen.push_back({box->windowTitle(), box->text(), box->icon()});
          enabledBehindTheBox = ui().enabled(main_window::kPreviewButton) && ui().enabled(main_window::kSaveButton);
          EXPECT_EQ(reinterpret_cast<WindowHandle>(box->parentWidget()), ui().mainWindow());
          box->accept();
        }
      });
      click(main_window::kRecordButton);
      std::vector<uint8_t> sent;
      for (int i = 0; i < 3; ++i) {
        const auto b = block(17640, uint32_t(sent.size()));
        EXPECT_TRUE(deliver(b));  // the callback keeps the capture going
        sent.insert(sent.end(), b.begin(), b.end());
        tree.write(kUsageFile, std::to_string(usage0 + recorder::take::length()));
      }
      EXPECT_EQ(ui().text(main_window::kRecordButton), "停止录音");  // the stop waits for the window thread
      ASSERT_TRUE(RuntimeSession::pumpUntil(
          [&] { return ui().text(main_window::kRecordButton) == "开始录音" && !seen.empty(); }, 5000));
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].title.toStdString(), "系统提示");
      EXPECT_EQ(seen[0].text.toStdString(), c.message);
      EXPECT_EQ(seen[0].icon, int(QMessageBox::Critical));
      EXPECT_EQ(enabledBehindTheBox, c.takeKept);
      EXPECT_FALSE(driver.timedOut());

      EXPECT_EQ(ui().text(main_window::kStatusBox), "停止中");
      EXPECT_EQ(ui().text(main_window::kPauseButton), "暂停录音");
      EXPECT_FALSE(ui().enabled(main_window::kPauseButton));
      EXPECT_EQ(ui().enabled(main_window::kPreviewButton), c.takeKept);
      EXPECT_EQ(ui().enabled(main_window::kSaveButton), c.takeKept);
      EXPECT_EQ(scripted::recordHandle(), 0u);
      if (!c.takeKept) {
        EXPECT_EQ(recorder::take::length(), 0u);
        continue;
      }
      // Two whole blocks, then of the third the whole frames that fitted.
      const uint32_t samples = recorder::take::length() - 44;
      EXPECT_GE(samples, 2u * 17640);
      EXPECT_LT(samples, 3u * 17640);
      EXPECT_EQ(samples % f.frameBytes, 0u);
      if (c.wavLimit) {
        EXPECT_EQ(samples, 40002u - 40002u % f.frameBytes);
      }
      recorder::MemorySndfile file(recorder::take::data(), recorder::take::length());
      ASSERT_TRUE(file.ok()) << file.error();
      EXPECT_EQ(file.info().frames, samples / f.frameBytes);
      EXPECT_EQ(file.rawSamples(samples),
                std::vector<uint8_t>(sent.begin(), sent.begin() + samples));
    }
}

TEST_F(FullTake, AStopLeftOverFromAFullTakeLeavesTheNextRecordingRunning) {
  click(main_window::kRecordButton);
  deliver(block(17640 * 3));  // full: a stop is on its way
  click(main_window::kRecordButton);             // the user was quicker
  click(main_window::kRecordButton);             // and starts again before the stop arrives
  RuntimeSession::pump(100);
  EXPECT_EQ(ui().text(main_window::kRecordButton), "停止录音");
  EXPECT_EQ(recorder::take::length(), 0u);
  EXPECT_TRUE(deliver(block(100)));
}

}  // namespace
}  // namespace sonavell::test
