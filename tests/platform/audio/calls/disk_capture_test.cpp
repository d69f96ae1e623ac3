// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Capture on SDL's disk driver: the input file's bytes are what the device
// hears, so what the callback receives can be compared byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "platform/audio.h"
#include "tests/platform/audio/audio_fixtures.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;

// Each test calls start() once and then reads what the callback stored in `capture`. TearDown
// frees the recording while `capture` and the directory still exist, so no callback can reach a
// destroyed member, even when an assertion ended the test early.
class DiskCapture : public ::testing::Test {
 protected:
  void TearDown() override { BASS_RecordFree(); }

  // Starts a stereo capture of `input` on the disk driver.
  HRECORD start(const std::vector<uint8_t>& input, DWORD rate, int width, int delayMs) {
    // The input file and the driver settings have to be in place before BASS_RecordInit opens the
    // device. The check on it is an EXPECT because GoogleTest's ASSERT macros cannot be used in a
    // function that returns a value; callers assert on the handle instead.
    writeFile(dir.path() / "in.raw", input);
    useDiskDriver(dir.path() / "in.raw", dir.path() / "out.raw", delayMs);
    EXPECT_TRUE(BASS_RecordInit(-1));
    return BASS_RecordStart(rate, 2, flagsOfWidth(width), Capture::callback, &capture);
  }

  TempDir dir;
  Capture capture;
};

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
  // A fixed seed gives the same bytes on every run, so a mismatch can be reproduced.
  std::mt19937 gen(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(gen());
  return out;
}

// 16-bit stereo frames whose both samples hold the frame's number.
std::vector<uint8_t> countingFrames(int frames) {
  // Low byte first: frame 258 becomes 02 01 02 01. Numbers would repeat from frame 65536 on; the
  // longest input here has 44080 frames, so each number names one frame.
  std::vector<uint8_t> out;
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < 2; ++c) {
      out.push_back(static_cast<uint8_t>(f & 0xFF));
      out.push_back(static_cast<uint8_t>((f >> 8) & 0xFF));
    }
  return out;
}

std::vector<int> frameNumbers(const std::vector<uint8_t>& bytes) {
  std::vector<int> out;
  // Only the left sample is read, and as unsigned, so frames past 32767 do not turn negative: 02
  // 01 gives 2 | 1 << 8 = 258. An incomplete frame at the end is left out.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) out.push_back(bytes[i] | (bytes[i + 1] << 8));
  return out;
}

struct LayoutCase {
  DWORD rate;
  int width;
};

class DiskCaptureLayout : public DiskCapture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DiskCaptureLayout, DeliversTheDeviceBytesExactlyIn100msBlocks) {
  const auto [rate, width] = GetParam();
  // Frames in 100 ms, times two channels, times bytes per sample: 44100 Hz at 16 bits gives 4410 *
  // 2 * 2 = 17640. The division comes first and rounds down to whole frames, so 11025 Hz gives
  // 1102 frames and not 1102.5.
  const DWORD block = rate / 10 * 2 * static_cast<DWORD>(width);
  // Three and a half blocks, so the input ends in the middle of the fourth. Waiting for five
  // blocks below is then sure to cover all of it.
  const auto input = randomBytes(block * 7 / 2, rate + static_cast<unsigned>(width));
  const HRECORD handle = start(input, rate, width, 0);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(capture.waitForBlocks(5, 5s));
  ASSERT_TRUE(BASS_RecordFree());

  const auto bytes = capture.bytes();
  ASSERT_GE(bytes.size(), input.size());
  // Only the length of the input is compared; what the device delivers after the file's end is not
  // judged.
  EXPECT_TRUE(std::equal(input.begin(), input.end(), bytes.begin()))
      << "captured bytes differ from the device's";
  for (DWORD size : capture.blockSizes()) ASSERT_EQ(size, block);
  for (HRECORD h : capture.handles()) ASSERT_EQ(h, handle);
}

INSTANTIATE_TEST_SUITE_P(RatesAndFormats, DiskCaptureLayout,
                         ::testing::ValuesIn(std::vector<LayoutCase>{{8000, 1},
                                                                     {8000, 2},
                                                                     {8000, 4},
                                                                     {11025, 2},
                                                                     {12000, 1},
                                                                     {22050, 2},
                                                                     {22050, 4},
                                                                     {32000, 1},
                                                                     {44100, 1},
                                                                     {44100, 2},
                                                                     {44100, 4},
                                                                     {48000, 1},
                                                                     {48000, 2},
                                                                     {48000, 4}}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, as in 44100Hz_16bit.
                           return std::to_string(info.param.rate) + "Hz_" +
                                  std::to_string(8 * info.param.width) + "bit";
                         });

// The size is written out here, not computed as in the layout test, so a mistake shared by that
// formula and the code would still show.
TEST_F(DiskCapture, The44100Hz16BitBlockIs17640Bytes) {
  ASSERT_NE(start(randomBytes(17640 * 2, 1), 44100, 2, 0), 0u);
  ASSERT_TRUE(capture.waitForBlocks(1, 5s));
  EXPECT_EQ(capture.blockSizes().front(), 17640u);
}

// The device is read in pieces of 20 ms, of which SDL loses the one on its
// way when the device pauses; the part of a block taken in before the pause
// is kept and completed after the resume.
TEST_F(DiskCapture, PauseDeliversNothingAndResumeContinuesWithAtMostThePieceInFlightLost) {
  constexpr int blockFrames = 800;  // 100 ms at 8000 Hz
  constexpr int pieceFrames = 160;  // 20 ms
  const HRECORD handle = start(countingFrames(blockFrames * 30), 8000, 2, -1);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(capture.waitForBlocks(3, 5s));
  std::this_thread::sleep_for(50ms);  // most likely within a block; either way is fine
  ASSERT_TRUE(BASS_ChannelPause(handle));
  // Reading the count here relies on no further callback starting once BASS_ChannelPause has
  // returned. The wait that follows is long enough for three more blocks had the capture gone on.
  const int atPause = capture.started();
  std::this_thread::sleep_for(350ms);
  EXPECT_EQ(capture.started(), atPause) << "a block arrived while paused";
  ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
  ASSERT_TRUE(capture.waitForBlocks(atPause + 3, 5s));
  ASSERT_TRUE(BASS_RecordFree());

  for (DWORD size : capture.blockSizes()) ASSERT_EQ(size, 3200u);
  const auto numbers = frameNumbers(capture.bytes());
  int jumps = 0;
  // Neighbouring frames differ by 1. Losing one piece of 160 frames makes a single step of 161,
  // while repeated sound would give a step of 0 or less and fail the same check.
  for (size_t i = 1; i < numbers.size(); ++i) {
    const int step = numbers[i] - numbers[i - 1];
    if (step == 1) continue;
    ++jumps;
    EXPECT_EQ(step, pieceFrames + 1)
        << "at frame " << i << ": more than the piece in flight went missing, or repeated";
  }
  // No jump at all is fine too, since a pause need not cost a piece.
  EXPECT_LE(jumps, 1);
}

// At 11025 Hz a block (1102 frames) is five pieces of 220 and two frames of
// a sixth, whose other 218 frames begin the next block. A pause from inside
// the callback comes right after the block: those 218 frames stay, and the
// block they begin is completed after the resume with whole pieces missing
// only between them and what came after it.
TEST_F(DiskCapture, APausedCaptureKeepsThePartOfABlockItHadAndCompletesItOnResume) {
  // Six pieces are 1320 frames; taking away the block's 1102 leaves the 218 that are kept.
  constexpr int blockFrames = 1102, pieceFrames = 220, kept = 6 * pieceFrames - blockFrames;
  std::atomic<bool> paused{false};
  // The pause is made in the first callback, and the flag is set only if it succeeded, so the wait
  // below ends with exactly one block delivered.
  capture.inside = [&](HRECORD h) {
    if (!paused.load()) paused = BASS_ChannelPause(h) == TRUE;
  };
  const HRECORD handle = start(countingFrames(blockFrames * 40), 11025, 2, -1);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(waitUntil([&] { return paused.load(); }, 5s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(capture.started(), 1) << "a block arrived while paused";
  capture.inside = nullptr;  // safe: no callback runs while paused
  ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
  ASSERT_TRUE(capture.waitForBlocks(4, 5s));
  ASSERT_TRUE(BASS_RecordFree());

  for (DWORD size : capture.blockSizes()) ASSERT_EQ(size, blockFrames * 4u);
  const auto numbers = frameNumbers(capture.bytes());
  // The checks below read up to index 1320 (1102 + 218) and beyond, so two full blocks of 1102
  // frames must be there first.
  ASSERT_GE(numbers.size(), 2u * blockFrames);
  for (int i = 0; i < blockFrames + kept; ++i)
    ASSERT_EQ(numbers[static_cast<size_t>(i)], i) << "the part of the block before the pause";
  // Without a loss, the frame at index 1320 would hold the number 1320. If it holds 1760, for
  // example, 440 frames are missing, which is two whole pieces.
  const int lost = numbers[blockFrames + kept] - (blockFrames + kept);
  EXPECT_GT(lost, 0) << "nothing was dropped while paused";
  EXPECT_EQ(lost % pieceFrames, 0) << "only whole pieces go while paused";
  // The gap just measured is the only one allowed; from there on the numbers must run without a
  // break.
  for (size_t i = blockFrames + kept + 1; i < numbers.size(); ++i)
    ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "at frame " << i;
}

TEST_F(DiskCapture, PausingTwiceAndResumingARunningCaptureAreHarmless) {
  const HRECORD handle = start(countingFrames(8000), 8000, 2, 0);
  ASSERT_NE(handle, 0u);
  EXPECT_TRUE(BASS_ChannelPlay(handle, FALSE)) << "resuming a running capture";
  EXPECT_TRUE(BASS_ChannelPause(handle));
  EXPECT_TRUE(BASS_ChannelPause(handle));
  const int atPause = capture.started();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(capture.started(), atPause);
  // One resume is enough after two pauses: pauses are not counted.
  EXPECT_TRUE(BASS_ChannelPlay(handle, FALSE));
  EXPECT_TRUE(capture.waitForBlocks(atPause + 2, 5s));
}

TEST_F(DiskCapture, NoCallbackRunsAfterRecordFreeReturns) {
  // Holding each callback for 60 ms makes a window in which one has started but not finished,
  // which the wait below looks for before freeing.
  capture.holdMs = 60;
  ASSERT_NE(start(countingFrames(8000), 8000, 2, -1), 0u);
  ASSERT_TRUE(capture.waitForBlocks(2, 5s));
  // Free while a callback is inside its 60 ms hold.
  ASSERT_TRUE(waitUntil([&] { return capture.started() > capture.finished(); }, 2s));
  ASSERT_TRUE(BASS_RecordFree());
  // Equal counts mean that BASS_RecordFree waited for the running callback to return. Callers
  // depend on this when they destroy what the callback uses right after the call.
  EXPECT_EQ(capture.started(), capture.finished()) << "RecordFree returned while a callback ran";
  const int atFree = capture.started();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(capture.started(), atFree);
}

TEST_F(DiskCapture, ACallbackReturningFalseEndsTheCapture) {
  capture.stopAfter = 2;
  const HRECORD handle = start(countingFrames(8000), 8000, 2, 0);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(capture.waitForBlocks(2, 5s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(capture.blockSizes().size(), 2u);
  // The handle still answers after the callback has ended the capture. The position counts
  // delivered bytes: two blocks of 800 frames at 4 bytes each, 6400 in all, which is 0.2 s at
  // 32000 bytes a second.
  EXPECT_EQ(BASS_ChannelGetPosition(handle, BASS_POS_BYTE), 2u * 3200u);
  EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(handle, 2u * 3200u), 0.2);
}

TEST_F(DiskCapture, PauseFromInsideTheCallbackStopsDeliveryWithoutDeadlock) {
  std::atomic<BOOL> paused{FALSE};
  // The pause runs on the callback's own thread, so it must not wait for the current callback to
  // finish. It is tried only until it succeeds.
  capture.inside = [&](HRECORD h) {
    if (!paused.load()) paused = BASS_ChannelPause(h);
  };
  const HRECORD handle = start(countingFrames(8000), 8000, 2, 0);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(capture.waitForBlocks(1, 5s));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(paused.load());
  EXPECT_EQ(capture.blockSizes().size(), 1u);
  capture.inside = nullptr;  // safe: no callback runs while paused
  ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
  EXPECT_TRUE(capture.waitForBlocks(3, 5s));
}

TEST_F(DiskCapture, RecordFreeFromInsideTheCallbackIsRefusedNotDeadlocked) {
  // -1 means not asked yet, which keeps it apart from FALSE (0); only the first answer is stored.
  std::atomic<int> answer{-1};
  capture.inside = [&](HRECORD) {
    // Freeing waits for a running callback, so from inside one it would wait for itself. It has to
    // return FALSE and leave the capture running, which the second block below confirms.
    if (answer.load() < 0) answer = BASS_RecordFree();
  };
  ASSERT_NE(start(countingFrames(8000), 8000, 2, 0), 0u);
  ASSERT_TRUE(capture.waitForBlocks(2, 5s));
  EXPECT_EQ(answer.load(), FALSE);
  EXPECT_TRUE(BASS_RecordFree());
}

// Stereo frames with left at +-l and right at +-r, alternating every frame.
std::vector<float> square(float l, float r, int frames) {
  std::vector<float> out;
  for (int f = 0; f < frames; ++f) {
    const float sign = f % 2 == 0 ? 1.0f : -1.0f;
    out.push_back(sign * l);
    out.push_back(sign * r);
  }
  return out;
}

class DiskCaptureWidth : public DiskCapture, public ::testing::WithParamInterface<int> {};

TEST_P(DiskCaptureWidth, LevelIsThePeakOfEachSide) {
  capture.stopAfter = 1;  // the history keeps the one block
  const HRECORD handle = start(encode(square(0.25f, 0.75f, 800), GetParam()), 8000, GetParam(), 0);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(capture.waitForBlocks(1, 5s));
  // The left peak is in the low 16 bits and the right in the high 16, with 32768 as full scale:
  // 0.25 gives 8192 and 0.75 gives 24576. Different sides reveal a swap.
  EXPECT_EQ(BASS_ChannelGetLevel(handle), 8192u | (24576u << 16));
}

TEST_P(DiskCaptureWidth, FloatDataIsTheNewestCapturedFrames) {
  capture.stopAfter = 1;
  const auto signal = sine(440.0, 0.5, 8000, 800);
  const auto input = encode(signal, GetParam());
  const HRECORD handle = start(input, 8000, GetParam(), 0);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(capture.waitForBlocks(1, 5s));
  // 7.0 lies outside the range of the samples, so a sample that was not filled in fails the
  // comparison.
  std::vector<float> got(512 * 2, 7.0f);
  // The length is in bytes and shares the argument with the flag: 512 stereo frames of 4-byte
  // floats are 4096 bytes, and the result is that count without the flag.
  ASSERT_EQ(BASS_ChannelGetData(handle, got.data(), BASS_DATA_FLOAT | (512 * 2 * 4)), 512u * 2 * 4);
  // One step of the sample format is allowed for rounding, 1/128 at 8 bits and 1/32768 at 16;
  // float samples must come back exactly.
  const float tolerance = GetParam() == 1 ? 1.0f / 128 : GetParam() == 2 ? 1.0f / 32768 : 0.0f;
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], signal[signal.size() - got.size() + i], tolerance) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, DiskCaptureWidth, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(8 * info.param) + "bit"; });

TEST_F(DiskCapture, FftOfAFullScaleSineAtABinCentreReadsOneInThatBin) {
  constexpr int rate = 48000;
  constexpr int bin = 100;  // 100 * 48000 / 2048 = 2343.75 Hz
  capture.stopAfter = 1;
  // 4800 frames at 48000 Hz make exactly one block, more than the 2048 frames that the FFT needs.
  const HRECORD handle = start(encode(sine(bin * rate / 2048.0, 1.0, rate, 4800), 4), rate, 4, 0);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(capture.waitForBlocks(1, 5s));
  std::vector<float> fft(1024, -1.0f);
  ASSERT_EQ(BASS_ChannelGetData(handle, fft.data(), BASS_DATA_FFT2048), 4096u);
  EXPECT_NEAR(fft[bin], 1.0f, 0.01f);
  // A bin-centre sine makes exactly 100 cycles in 2048 frames, so the Hann window spreads it over
  // three bins only, the outer two at half the height. All the others must stay near zero.
  EXPECT_NEAR(fft[bin - 1], 0.5f, 0.01f);  // the Hann window's neighbours
  EXPECT_NEAR(fft[bin + 1], 0.5f, 0.01f);
  for (int k = 0; k < 1024; ++k) {
    if (std::abs(k - bin) > 1) {
      ASSERT_LT(fft[k], 1e-3f) << "bin " << k;
    }
  }
}

}  // namespace
}  // namespace sonavell::audio::test
