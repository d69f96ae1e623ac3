// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Output on SDL's disk driver: the mixed output lands in a file as stereo
// floats at the output rate, so what push and memory streams play can be read
// back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include "platform/audio.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/wav_image.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;

class DiskOutput : public ::testing::Test {
 protected:
  // delayMs 0: the output runs as fast as it can; -1: in real time.
  void open(int delayMs) {
    writeFile(dir.path() / "in.raw", {});
    useDiskDriver(dir.path() / "in.raw", output(), delayMs);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  }
  void TearDown() override { BASS_Free(); }

  std::filesystem::path output() const { return dir.path() / "out.raw"; }

  // What was played, from the first sample that is not silence on. Only
  // after BASS_Free, which closes the file.
  std::vector<float> played() const {
    const auto bytes = readFile(output());
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    auto first = std::find_if(out.begin(), out.end(), [](float s) { return s != 0.0f; });
    return {first, out.end()};
  }

  static bool playedToEnd(HSTREAM s) {
    return BASS_ChannelGetPosition(s, BASS_POS_BYTE) == BASS_ChannelGetLength(s, BASS_POS_BYTE);
  }

  // Waits for the stream to play to its end, closes the output and gives
  // back what was played.
  std::vector<float> playedAfterTheEnd(HSTREAM s) const {
    EXPECT_TRUE(waitUntil([&] { return playedToEnd(s); }, 20s));
    std::this_thread::sleep_for(50ms);
    BASS_Free();
    return played();
  }

  static void expectStartsWith(const std::vector<float>& out, const std::vector<float>& expected) {
    ASSERT_GE(out.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "sample " << i;
  }

  TempDir dir;
};

// Stereo frames of a sawtooth that starts away from zero, exactly
// representable in every sample format: multiples of 1/128 within (-1, 1).
std::vector<float> distinctFrames(int frames) {
  std::vector<float> out;
  for (int i = 0; i < 2 * frames; ++i) out.push_back(static_cast<float>(i % 250 - 125) / 128.0f);
  return out;
}

class DiskOutputWidth : public DiskOutput, public ::testing::WithParamInterface<int> {};

TEST_P(DiskOutputWidth, PushStreamPlaysItsBytesInOrder) {
  open(0);
  const auto frames = distinctFrames(20000);
  const HSTREAM s = BASS_StreamCreate(44100, 2, flagsOfWidth(GetParam()), STREAMPROC_PUSH, nullptr);
  ASSERT_NE(s, 0u);
  const auto bytes = encode(frames, GetParam());
  // In uneven pieces: a piece may end inside a frame.
  size_t at = 0;
  for (size_t piece = 1001; at < bytes.size(); piece += 777) {
    const size_t n = std::min(piece, bytes.size() - at);
    ASSERT_NE(BASS_StreamPutData(s, bytes.data() + at, static_cast<DWORD>(n)),
              static_cast<DWORD>(-1));
    at += n;
  }
  EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), bytes.size());
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  expectStartsWith(playedAfterTheEnd(s), frames);
}

TEST_P(DiskOutputWidth, MemoryStreamPlaysToItsEndAndFiresTheEndSyncOnce) {
  open(0);
  const auto frames = distinctFrames(30000);
  const auto data = encode(frames, GetParam());
  const auto image = wavImage(data, 44100, GetParam());
  const HSTREAM s = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
  ASSERT_NE(s, 0u);

  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(s, &info));
  EXPECT_EQ(info.freq, 44100u);
  EXPECT_EQ(info.chans, 2u);
  EXPECT_EQ(info.flags, flagsOfWidth(GetParam()));
  EXPECT_EQ(info.bits, 8u * GetParam());
  EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), data.size());
  EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(s, data.size()), 30000.0 / 44100.0);

  struct Ends {
    std::atomic<int> count{0};
    std::atomic<DWORD> channel{0};
    std::atomic<bool> onCallerThread{false};
    std::thread::id caller = std::this_thread::get_id();
  } ends;
  auto onEnd = [](HSYNC, DWORD channel, DWORD, void* user) {
    auto* e = static_cast<Ends*>(user);
    e->channel = channel;
    e->onCallerThread = std::this_thread::get_id() == e->caller;
    e->count.fetch_add(1);
  };
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, onEnd, &ends), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, TRUE));
  ASSERT_TRUE(waitUntil([&] { return ends.count.load() > 0; }, 5s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(ends.count.load(), 1);
  EXPECT_EQ(ends.channel.load(), s);
  EXPECT_FALSE(ends.onCallerThread.load());
  EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), data.size());

  // Playing it again from the start reaches the end once more.
  ASSERT_TRUE(BASS_ChannelPlay(s, TRUE));
  ASSERT_TRUE(waitUntil([&] { return ends.count.load() > 1; }, 5s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ends.count.load(), 2);
  BASS_Free();
  const auto out = played();
  ASSERT_GE(out.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(out[i], frames[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, DiskOutputWidth, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(8 * info.param) + "bit"; });

// The stream reads the image where it lies: what the bytes hold when they
// are played is what sounds, and an image may sit at an offset in a buffer.
TEST_F(DiskOutput, AMemoryStreamReadsItsImageInPlace) {
  open(0);
  const auto before = distinctFrames(4000);
  const auto image = wavImage(encode(before, 4), 44100, 4);
  std::vector<uint8_t> buffer(16 + image.size(), 0xEE);
  std::copy(image.begin(), image.end(), buffer.begin() + 16);
  const HSTREAM s = BASS_StreamCreateFile(TRUE, buffer.data(), 16, image.size(), 0);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), image.size() - 44);
  std::vector<float> after(before.size());
  for (size_t i = 0; i < after.size(); ++i) after[i] = -before[i];
  const auto samples = encode(after, 4);
  std::copy(samples.begin(), samples.end(), buffer.begin() + 16 + 44);
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  expectStartsWith(playedAfterTheEnd(s), after);
}

TEST_F(DiskOutput, AStreamAtAnotherRateIsResampledToTheOutput) {
  open(0);
  std::vector<float> half(2 * 11025, 0.5f);  // 0.5 s at 22050 Hz
  const auto bytes = encode(half, 4);
  const HSTREAM s = BASS_StreamCreate(22050, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(s, 0u);
  BASS_StreamPutData(s, bytes.data(), static_cast<DWORD>(bytes.size()));
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  const auto out = playedAfterTheEnd(s);
  const auto loud =
      std::count_if(out.begin(), out.end(), [](float v) { return std::abs(v - 0.5f) < 0.01f; });
  EXPECT_NEAR(static_cast<double>(loud) / 2, 22050.0, 300.0) << "0.5 s at 44100 Hz";
}

TEST_F(DiskOutput, TwoStreamsPlayAtOnceAndMix) {
  open(-1);
  // A second each: they overlap by far more than the judged 4000 frames even
  // if this thread is held up between the two plays.
  std::vector<float> quarter(2 * 44100, 0.25f), half(2 * 44100, 0.5f);
  const HSTREAM a = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  const auto image = wavImage(encode(half, 4), 44100, 4);
  const HSTREAM b = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  const auto bytes = encode(quarter, 4);
  BASS_StreamPutData(a, bytes.data(), static_cast<DWORD>(bytes.size()));
  ASSERT_TRUE(BASS_ChannelPlay(a, FALSE));
  ASSERT_TRUE(BASS_ChannelPlay(b, FALSE));
  ASSERT_TRUE(waitUntil([&] { return playedToEnd(a) && playedToEnd(b); }, 20s));
  std::this_thread::sleep_for(50ms);
  BASS_Free();
  const auto out = played();
  const auto both =
      std::count_if(out.begin(), out.end(), [](float v) { return std::abs(v - 0.75f) < 1e-6f; });
  EXPECT_GT(both, 2 * 4000) << "the two streams never sounded together";
}

TEST_F(DiskOutput, LevelAndDataOfAPlayingStreamAreWhatIsHeardNow) {
  open(-1);
  // Three seconds: still playing when it is listened to, however late.
  const auto image = wavImage(encode(sine(1000.0, 0.5, 44100, 3 * 44100), 2), 44100, 2);
  const HSTREAM s = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(BASS_ChannelGetLevel(s), 0u) << "a stream that does not play is silent";
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  std::this_thread::sleep_for(300ms);
  const DWORD level = BASS_ChannelGetLevel(s);
  EXPECT_NEAR(level & 0xFFFF, 16384.0, 400.0);
  EXPECT_NEAR(level >> 16, 16384.0, 400.0);
  std::vector<float> fft(1024);
  ASSERT_EQ(BASS_ChannelGetData(s, fft.data(), BASS_DATA_FFT2048), 4096u);
  const auto peak = std::max_element(fft.begin(), fft.end()) - fft.begin();
  EXPECT_EQ(peak, 46) << "1000 Hz at 44100 Hz lies in bin 46";
  ASSERT_TRUE(BASS_ChannelPause(s));
  EXPECT_EQ(BASS_ChannelGetLevel(s), 0u);
  const QWORD at = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), at) << "a paused stream moved on";
}

// The live monitor fed by a real capture on the disk driver, both paced in
// real time by their own threads: the first block comes with a 700 ms burst
// ahead of it, as a capture device may hand over at start. The stream plays
// from the third block on, once the burst has been seen at two blocks in a
// row, so what the output may have played of it meanwhile depends on nobody's
// speed: the burst is never heard, nor the block it came with, and what plays
// after the drop is the feed in order to its last block. Each pushed frame
// carries its block's number on the left.
TEST_F(DiskOutput, ABurstFromTheCaptureIsDroppedAndTheFeedPlaysOnInOrder) {
  constexpr int blocks = 30;
  constexpr int blockFrames = 4410, burstFrames = 30870;
  constexpr int16_t burstMark = -1000;
  writeFile(dir.path() / "in.raw", std::vector<uint8_t>(blockFrames * 4 * (blocks + 10), 0x10));
  useDiskDriver(dir.path() / "in.raw", output(), -1);
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  const HSTREAM s = BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(s, 0u);
  const auto marked = [](int frames, int16_t mark) {
    std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
    for (int i = 0; i < frames; ++i) out[2 * static_cast<size_t>(i)] = mark;
    return out;
  };
  const auto burst = marked(burstFrames, burstMark);
  int pushed = 0;  // the callback's
  Capture capture;
  capture.inside = [&](HRECORD) {
    if (pushed == 0) BASS_StreamPutData(s, burst.data(), burstFrames * 4);
    ++pushed;
    const auto block = marked(blockFrames, static_cast<int16_t>(16 * pushed));
    BASS_StreamPutData(s, block.data(), blockFrames * 4);
    if (pushed >= 3) BASS_ChannelPlay(s, FALSE);
  };
  ASSERT_TRUE(BASS_RecordInit(-1));
  ASSERT_NE(BASS_RecordStart(44100, 2, 0, Capture::callback, &capture), 0u);
  ASSERT_TRUE(capture.waitForBlocks(blocks, 60s));
  ASSERT_TRUE(BASS_RecordFree());
  const auto out = playedAfterTheEnd(s);
  ASSERT_FALSE(out.empty()) << "nothing was played";

  // The block each frame heard belongs to: none (0) for silence, which a
  // refill after a held-up capture may queue; `burstHeard` for the
  // burst, by its own mark (also where interpolated), which is far from
  // every block's.
  constexpr int burstHeard = std::numeric_limits<int>::min();
  std::vector<int> heard;
  for (size_t i = 0; i < out.size(); i += 2) {
    const long mark = std::lround(out[i] * 32768.0f);
    // To the nearest block: where the output's converter corrects a drift,
    // the frames next to a block's edge lie between the two blocks' marks.
    heard.push_back(mark <= burstMark / 2 ? burstHeard : static_cast<int>(std::lround(mark / 16.0)));
  }
  // Next to silence the edge is one between silence and a block, and the
  // frames the interpolation reaches there (three either side: it blends
  // four neighbours at a time) lie anywhere between the two, or a little
  // beyond: they belong to no block.
  std::vector<bool> nearSilence(heard.size(), false);
  for (size_t i = 0; i < heard.size(); ++i)
    if (heard[i] == 0)
      for (size_t k = (i >= 3 ? i - 3 : 0); k < std::min(heard.size(), i + 4); ++k)
        nearSilence[k] = true;
  EXPECT_EQ(std::count(heard.begin(), heard.end(), burstHeard), 0) << "the burst was heard";
  EXPECT_GE(heard.front(), 2) << "the block the burst came with was heard";
  // Where a block's mark jumps (a drop), the converter's filter rings
  // across the jump for a few dozen frames either side: only frames with no
  // such jump that near are judged.
  constexpr size_t ringing = 32;
  std::vector<bool> settled(heard.size(), true);
  for (size_t i = 1; i < heard.size(); ++i)
    if (std::abs(int64_t{heard[i]} - heard[i - 1]) > 1)
      for (size_t j = i > ringing ? i - ringing : 0; j < std::min(heard.size(), i + ringing); ++j)
        settled[j] = false;
  int last = heard.front();
  for (size_t i = 1; i < heard.size(); ++i) {
    if (heard[i] != burstHeard && (heard[i] <= 0 || nearSilence[i] || !settled[i])) continue;
    ASSERT_GE(heard[i], last) << "frame " << i << " went back";
    last = heard[i];
  }
  EXPECT_EQ(last, pushed) << "the last block pushed was not played";
}

TEST_F(DiskOutput, DataPushedFasterThanRealTimeIsAllPlayed) {
  open(-1);
  const HSTREAM s = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(s, 0u);
  // 4 s of sound in 50 ms pieces every 25 ms: twice real time, from a
  // thread that is no capture callback.
  const auto frames = distinctFrames(44100 * 4);
  const auto bytes = encode(frames, 4);
  // The first half second is queued before it plays, so that a feeder held
  // up by a busy machine does not let the output run dry: a gap there would
  // be the machine's, not the stream's.
  const auto put = [&](size_t at) {
    BASS_StreamPutData(s, bytes.data() + at,
                       static_cast<DWORD>(std::min<size_t>(17640, bytes.size() - at)));
  };
  size_t at = 0;
  for (; at < 10 * 17640; at += 17640) put(at);
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 1; at < bytes.size(); at += 17640, ++i) {
    put(at);
    std::this_thread::sleep_until(start + i * 25ms);
  }
  expectStartsWith(playedAfterTheEnd(s), frames);
}

// Two threads push into one stream at once, each its own sequence in whole
// frames of uneven pieces, while it plays: the output hears every frame of
// each exactly once, in that thread's order, and never a frame made of both.
TEST_P(DiskOutputWidth, TwoThreadsPushingIntoOneStreamLoseAndRepeatNothing) {
  open(0);
  const int width = GetParam();
  const HSTREAM s = BASS_StreamCreate(44100, 2, flagsOfWidth(width), STREAMPROC_PUSH, nullptr);
  ASSERT_NE(s, 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  constexpr int perThread = 30000;
  // Frame i of a thread is sign × (i % cycle + 1) / scale on both sides: exact
  // in every sample format, and its sign names the thread. 8-bit samples
  // count to 127 and start again.
  const float scale = width == 1 ? 128.0f : 32768.0f;
  const int cycle = width == 1 ? 127 : perThread;
  const auto sequence = [&](float sign) {
    std::vector<float> frames;
    for (int i = 0; i < perThread; ++i)
      frames.insert(frames.end(), 2, sign * static_cast<float>(i % cycle + 1) / scale);
    return frames;
  };
  const auto pushAll = [&](const std::vector<uint8_t>& bytes, size_t firstPiece) {
    const size_t frameBytes = 2 * static_cast<size_t>(width);
    size_t at = 0;
    for (size_t piece = firstPiece; at < bytes.size(); piece = piece % 293 + 7) {
      const size_t n = std::min(piece * frameBytes, bytes.size() - at);
      if (BASS_StreamPutData(s, bytes.data() + at, static_cast<DWORD>(n)) == DWORD(-1)) return;
      at += n;
    }
  };
  const auto up = encode(sequence(1.0f), width), down = encode(sequence(-1.0f), width);
  std::thread other([&] { pushAll(down, 101); });
  pushAll(up, 13);
  other.join();
  EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), up.size() + down.size());

  std::vector<int> heardUp, heardDown;
  const auto out = playedAfterTheEnd(s);
  for (size_t f = 0; f + 1 < out.size(); f += 2) {
    if (out[f] == 0.0f && out[f + 1] == 0.0f) continue;  // the output ran ahead of both
    ASSERT_EQ(out[f], out[f + 1]) << "frame " << f / 2 << " is made of two pushes";
    const int value = static_cast<int>(std::lround(out[f] * scale));
    (value > 0 ? heardUp : heardDown).push_back(std::abs(value));
  }
  const auto expectInOrder = [&](const std::vector<int>& heard, const char* thread) {
    ASSERT_EQ(heard.size(), size_t{perThread}) << thread << "'s frames heard";
    for (int i = 0; i < perThread; ++i)
      ASSERT_EQ(heard[i], i % cycle + 1) << thread << "'s frame " << i;
  };
  expectInOrder(heardUp, "the first thread");
  expectInOrder(heardDown, "the second thread");
}

TEST_F(DiskOutput, AnEndSyncMayFreeItsOwnStream) {
  open(0);
  const auto image = wavImage(encode(distinctFrames(2000), 2), 44100, 2);
  const HSTREAM s = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
  ASSERT_NE(s, 0u);
  std::atomic<BOOL> freed{FALSE};
  auto onEnd = [](HSYNC, DWORD channel, DWORD, void* user) {
    static_cast<std::atomic<BOOL>*>(user)->store(BASS_StreamFree(channel));
  };
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, onEnd, &freed), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, TRUE));
  ASSERT_TRUE(waitUntil([&] { return freed.load() == TRUE; }, 5s));
  EXPECT_FALSE(BASS_ChannelPlay(s, TRUE));
}

TEST_F(DiskOutput, FreeingAStreamSilencesItAndFreeingTheOutputFreesEveryStream) {
  open(-1);
  const HSTREAM a = BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr);
  const HSTREAM b = BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_TRUE(BASS_ChannelPlay(a, FALSE));
  ASSERT_TRUE(BASS_StreamFree(a));
  EXPECT_FALSE(BASS_StreamFree(a));
  EXPECT_EQ(BASS_StreamPutData(a, "abcd", 4), static_cast<DWORD>(-1));
  EXPECT_FALSE(BASS_ChannelPlay(a, FALSE));
  ASSERT_TRUE(BASS_Free());
  EXPECT_FALSE(BASS_ChannelPlay(b, FALSE));
  EXPECT_EQ(BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr), 0u) << "no output, no stream";
}

// The capture callback pushes into the monitor stream and plays it while the
// window thread frees and re-creates that stream, as ticking the monitor box
// during a recording does.
TEST_F(DiskOutput, PushAndPlayFromTheCaptureThreadRaceFreeSafely) {
  writeFile(dir.path() / "in.raw", std::vector<uint8_t>(3200 * 50, 0x40));
  useDiskDriver(dir.path() / "in.raw", output(), 0);
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  std::atomic<HSTREAM> monitor{0};
  Capture capture;
  capture.inside = [&](HRECORD) {
    const HSTREAM s = monitor.load();
    BASS_StreamPutData(s, "\x10\x10\x10\x10", 4);
    BASS_ChannelPlay(s, FALSE);
  };
  ASSERT_TRUE(BASS_RecordInit(-1));
  ASSERT_NE(BASS_RecordStart(8000, 2, 0, Capture::callback, &capture), 0u);
  std::vector<HSTREAM> made;
  for (int i = 0; i < 300; ++i) {
    BASS_StreamFree(monitor.load());
    const HSTREAM s = BASS_StreamCreate(8000, 2, 0, STREAMPROC_PUSH, nullptr);
    ASSERT_NE(s, 0u);
    made.push_back(s);
    monitor = s;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(BASS_RecordFree());
  EXPECT_GT(capture.finished(), 10);
  for (size_t i = 0; i + 1 < made.size(); ++i) {
    EXPECT_FALSE(BASS_ChannelPlay(made[i], FALSE)) << "a freed stream came back to life";
    ASSERT_LT(made[i], made[i + 1]) << "handles count up";
  }
}

}  // namespace
}  // namespace sonavell::audio::test
