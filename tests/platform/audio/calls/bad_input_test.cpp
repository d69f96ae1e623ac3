// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Bad handles, null pointers, zero lengths and calls out of order: each is
// refused with the call's failure value and changes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/wav_image.h"

namespace sonavell::audio::test {
namespace {

// Level, data and queueing calls fail with all bits set and not with 0, because 0 is a good answer
// for them: no bytes read, or nothing queued. The position and length calls use the 64-bit form.
constexpr DWORD failed32 = 0xFFFFFFFFu;
constexpr QWORD failed64 = ~QWORD{0};

// The fixture only prepares the disk driver and its input; each test opens the devices itself,
// since some of them check calls made before any device is open. TearDown ignores both results, as
// a test may have left either side closed.
class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir.path() / "in.raw", std::vector<uint8_t>(32000, 0x80));
    useDiskDriver(dir.path() / "in.raw", dir.path() / "out.raw", -1);
  }
  void TearDown() override {
    BASS_RecordFree();
    BASS_Free();
  }
  TempDir dir;
};

// Every channel call on a handle that names nothing.
void expectRefusedEverywhere(DWORD handle) {
  SCOPED_TRACE("handle " + std::to_string(handle));
  EXPECT_FALSE(BASS_ChannelPlay(handle, FALSE));
  EXPECT_FALSE(BASS_ChannelPlay(handle, TRUE));
  EXPECT_FALSE(BASS_ChannelPause(handle));
  // The callback is a valid one, so only the handle can be the reason for the refusal. 0 is the
  // failure value here because a sync is itself named by a nonzero handle.
  EXPECT_EQ(BASS_ChannelSetSync(
                handle, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD, void*) {}, nullptr),
            0u);
  BASS_CHANNELINFO info;
  // A known pattern instead of zeros, so that a call which clears the record before failing is
  // caught too: an untouched freq reads 0x5A5A5A5A.
  std::memset(&info, 0x5A, sizeof info);
  EXPECT_FALSE(BASS_ChannelGetInfo(handle, &info));
  EXPECT_EQ(info.freq, 0x5A5A5A5Au) << "the record was written";
  EXPECT_EQ(BASS_ChannelGetLevel(handle), failed32);
  EXPECT_EQ(BASS_ChannelGetPosition(handle, BASS_POS_BYTE), failed64);
  EXPECT_EQ(BASS_ChannelGetLength(handle, BASS_POS_BYTE), failed64);
  EXPECT_LT(BASS_ChannelBytes2Seconds(handle, 1000), 0.0);
  // 1024 floats are 4096 bytes, which is what each of the two requests below asks for: the 1024
  // bins of a 2048-point FFT, and 4096 bytes of float samples.
  std::vector<float> buffer(1024, 3.0f);
  EXPECT_EQ(BASS_ChannelGetData(handle, buffer.data(), BASS_DATA_FFT2048), failed32);
  EXPECT_EQ(BASS_ChannelGetData(handle, buffer.data(), BASS_DATA_FLOAT | 4096), failed32);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float v) { return v == 3.0f; }))
      << "the buffer was written";
  EXPECT_EQ(BASS_StreamPutData(handle, "abcd", 4), failed32);
  EXPECT_FALSE(BASS_StreamFree(handle));
}

TEST_F(BadInput, HandlesThatNameNothingAreRefusedByEveryCall) {
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  // Two of the handles tried below once named something real, a stream and a recording, so a stale
  // handle is tested as well as numbers that were never given out.
  const HSTREAM freedStream = BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(freedStream, 0u);
  ASSERT_TRUE(BASS_StreamFree(freedStream));
  Capture capture;
  ASSERT_TRUE(BASS_RecordInit(-1));
  const HRECORD freedRecording = BASS_RecordStart(8000, 2, 0, Capture::callback, &capture);
  ASSERT_NE(freedRecording, 0u);
  ASSERT_TRUE(BASS_RecordFree());
  // In order: the null handle, the two stale ones, a high number that was never handed out, and
  // the failure value itself, as a caller who did not check a result might pass on.
  for (DWORD handle : {DWORD{0}, freedStream, freedRecording, DWORD{0x7FFFFFF0}, failed32})
    expectRefusedEverywhere(handle);
}

TEST_F(BadInput, HandlesAreNeverReused) {
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  // Starting from 0 makes the first comparison also prove that the stream was created, since a
  // failed create returns 0.
  DWORD last = 0;
  for (int i = 0; i < 50; ++i) {
    const HSTREAM s = BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr);
    ASSERT_GT(s, last);
    ASSERT_TRUE(BASS_StreamFree(s));
    last = s;
  }
  // The numbering has to go on across a close and reopen of the device, or a handle kept from
  // before could name a new stream.
  ASSERT_TRUE(BASS_Free());
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_GT(BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr), last);
}

TEST_F(BadInput, NullPointersAndZeroLengthsAreRefusedOrHarmless) {
  EXPECT_FALSE(BASS_RecordGetDeviceInfo(0, nullptr));
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  const HSTREAM s = BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(s, 0u);
  EXPECT_FALSE(BASS_ChannelGetInfo(s, nullptr));
  EXPECT_EQ(BASS_ChannelGetData(s, nullptr, BASS_DATA_FFT2048), failed32);
  EXPECT_EQ(BASS_ChannelGetData(s, nullptr, BASS_DATA_FLOAT | 64), failed32);
  // A length of 0 is a valid request for nothing: the answer is 0 bytes, not the failure value,
  // and the marker value must survive.
  float untouched = 9.0f;
  EXPECT_EQ(BASS_ChannelGetData(s, &untouched, BASS_DATA_FLOAT | 0), 0u);
  EXPECT_EQ(untouched, 9.0f);
  EXPECT_EQ(BASS_ChannelGetData(s, &untouched, 64), failed32)
      << "data in the channel's own format is not offered";
  EXPECT_EQ(BASS_StreamPutData(s, nullptr, 16), failed32);
  // A null pointer is refused only when there are bytes to read from it; with length 0 the call
  // succeeds and reports the amount queued, which is 0.
  EXPECT_EQ(BASS_StreamPutData(s, nullptr, 0), 0u) << "nothing queued";
  EXPECT_EQ(BASS_ChannelGetPosition(s, 1), failed64) << "only byte positions";
  EXPECT_EQ(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ChannelSetSync(
                s, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD, void*) {}, nullptr),
            0u)
      << "a push stream has no end";
}

struct BadImage {
  const char* name;
  std::vector<uint8_t> bytes;
};

TEST_F(BadInput, ImagesThatAreNotAPlayableWavGiveNoStream) {
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  const auto good = wavImage(std::vector<uint8_t>(4000, 0x80), 8000, 1);
  // The patched fields have to agree with each other: 8000 frames a second of one 1-byte sample
  // are 8000 bytes a second, 0x1F40, stored low byte first, and a frame is 1 byte long.
  auto mono = good;
  mono[22] = 1;                      // channels
  mono[28] = 0x40, mono[29] = 0x1F;  // byte rate 8000
  mono[32] = 1;                      // block align
  // Only the format tag at offset 20 changes, from PCM (1) to ADPCM (2), so nothing else can
  // explain the refusal.
  auto adpcm = good;
  adpcm[20] = 2;
  const std::vector<BadImage> cases = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(100, 'x')},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"a compressed format", adpcm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty vector's data() may be null. The dummy byte gives that case a real pointer with
    // length 0; the null pointer has its own check after the loop.
    const uint8_t dummy = 0;
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, c.bytes.empty() ? &dummy : c.bytes.data(), 0,
                                    c.bytes.size(), 0),
              0u);
  }
  EXPECT_EQ(BASS_StreamCreateFile(TRUE, nullptr, 0, 100, 0), 0u);
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, good.data(), 0, good.size(), 0), 0u)
      << "only images in memory";
  // The unchanged image plays, which shows that the refusals above come from what was altered and
  // not from the way the image is built.
  EXPECT_NE(BASS_StreamCreateFile(TRUE, good.data(), 0, good.size(), 0), 0u);
  EXPECT_NE(BASS_StreamCreateFile(TRUE, mono.data(), 0, mono.size(), 0), 0u)
      << "a mono image plays too";
}

TEST_F(BadInput, CallsOutOfOrderOrWithImpossibleArgumentsFail) {
  Capture capture;
  EXPECT_EQ(BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr), 0u) << "before BASS_Init";
  EXPECT_EQ(BASS_RecordStart(8000, 2, 0, Capture::callback, &capture), 0u)
      << "before BASS_RecordInit";
  EXPECT_FALSE(BASS_RecordFree()) << "nothing to free";
  EXPECT_FALSE(BASS_Free()) << "nothing to free";
  EXPECT_FALSE(BASS_RecordInit(1000)) << "past the last device";
  EXPECT_FALSE(BASS_RecordInit(-2));
  EXPECT_FALSE(BASS_Init(-2, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(-1, 0, 0, nullptr, nullptr));
  // This must succeed after the refused attempts above, so a failed BASS_Init may not leave the
  // device half open.
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << "already open";

  ASSERT_TRUE(BASS_RecordInit(-1));
  struct Start {
    const char* name;
    DWORD rate, chans, flags;
    RECORDPROC* proc;
  };
  // Each case spoils one thing in the call that succeeds below (8000 Hz, 2 channels, no flags, a
  // callback). None may leave a recording behind, or the good start would be refused as a second
  // one.
  for (const Start& c : {Start{"no callback", 8000, 2, 0, nullptr},
                         Start{"both sample types", 8000, 2, BASS_SAMPLE_8BITS | BASS_SAMPLE_FLOAT,
                               Capture::callback},
                         Start{"rate 0", 0, 2, 0, Capture::callback},
                         Start{"no channels", 8000, 0, 0, Capture::callback}}) {
    EXPECT_EQ(BASS_RecordStart(c.rate, c.chans, c.flags, c.proc, &capture), 0u) << c.name;
  }
  const HRECORD first = BASS_RecordStart(8000, 2, 0, Capture::callback, &capture);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(BASS_RecordStart(8000, 2, 0, Capture::callback, &capture), 0u)
      << "one recording at a time";
  EXPECT_FALSE(BASS_RecordInit(-1)) << "the device is busy recording";

  EXPECT_EQ(BASS_StreamCreate(44100, 2, 0, nullptr, nullptr), 0u) << "only push streams";
  EXPECT_EQ(BASS_StreamCreate(0, 2, 0, STREAMPROC_PUSH, nullptr), 0u);
  EXPECT_EQ(BASS_StreamCreate(44100, 0, 0, STREAMPROC_PUSH, nullptr), 0u);
  EXPECT_EQ(
      BASS_StreamCreate(44100, 2, BASS_SAMPLE_8BITS | BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr),
      0u);
  EXPECT_FALSE(BASS_StreamFree(first)) << "a recording is not a stream";
  // Any level but the failure value shows that the handle still names a live recording after
  // BASS_StreamFree turned it down.
  EXPECT_NE(BASS_ChannelGetLevel(first), failed32) << "and survives the attempt";
}

}  // namespace
}  // namespace sonavell::audio::test
