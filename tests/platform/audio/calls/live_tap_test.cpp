// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live tap on SDL's disk driver, capture and output both in real time:
// a push stream that the capture callback feeds with the blocks it is given
// hears every piece of a block before the block's callback runs, and the
// callback's push of that block then queues nothing. Judged by the stream's
// count of bytes ever queued, callback by callback, and by the numbered
// frames that come out of the output file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>

#include "platform/audio.h"
#include "tests/platform/audio/audio_fixtures.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;

constexpr DWORD rate = 8000;
constexpr DWORD blockBytes = rate / 10 * 8;  // float stereo
constexpr int blocks = 12;

// Float stereo frames, both sides (n + 1) / 65536 for frame n: exact, and
// apart from silence.
std::vector<uint8_t> numberedFrames(int frames) {
  std::vector<float> samples;
  for (int n = 0; n < frames; ++n)
    for (int c = 0; c < 2; ++c) samples.push_back(static_cast<float>(n + 1) / 65536.0f);
  return encode(samples, 4);
}

// What one callback saw of a stream: its bytes ever queued before and after
// the callback's pushes.
struct Seen {
  QWORD before = 0, after = 0;
};

class LiveTap : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir.path() / "in.raw", numberedFrames(static_cast<int>(rate) * 30));
    useDiskDriver(dir.path() / "in.raw", dir.path() / "out.raw", -1);
    ASSERT_TRUE(BASS_Init(-1, rate, 0, nullptr, nullptr));
  }
  void TearDown() override {
    BASS_RecordFree();
    BASS_Free();
  }

  HSTREAM newStream() { return BASS_StreamCreate(rate, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, 0); }

  // Records `count` blocks; `push(block number, buffer, length)` runs in
  // each callback, between the looks at the streams in `watched`.
  void record(const std::function<void(int, const void*, DWORD)>& push) {
    push_ = push;
    ASSERT_TRUE(BASS_RecordInit(-1));
    ASSERT_NE(BASS_RecordStart(rate, 2, BASS_SAMPLE_FLOAT, callback, this), 0u);
    ASSERT_TRUE(waitUntil([&] { return calls() >= blocks; }, 30s));
    ASSERT_TRUE(BASS_RecordFree());
  }

  static BOOL callback(HRECORD, const void* buffer, DWORD length, void* user) {
    auto* self = static_cast<LiveTap*>(user);
    std::lock_guard lock(self->mutex_);
    if (self->seen.size() >= static_cast<size_t>(blocks)) return FALSE;
    std::vector<Seen> now;
    for (HSTREAM s : self->watched) now.push_back({BASS_ChannelGetLength(s, BASS_POS_BYTE), 0});
    self->push_(static_cast<int>(self->seen.size()), buffer, length);
    for (size_t i = 0; i < now.size(); ++i)
      now[i].after = BASS_ChannelGetLength(self->watched[i], BASS_POS_BYTE);
    self->seen.push_back(now);
    return TRUE;
  }

  int calls() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(seen.size());
  }

  // The frame numbers heard, in order, with silence left out; a frame of
  // the stretch between two neighbours counts as a fraction. Negative for
  // frames pushed negated. Only after BASS_Free.
  std::vector<double> heard() const {
    const auto bytes = readFile(dir.path() / "out.raw");
    std::vector<double> out;
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      float left;
      std::memcpy(&left, bytes.data() + i, 4);
      if (left != 0.0f) out.push_back(left > 0 ? left * 65536.0 - 1 : left * 65536.0 + 1);
    }
    return out;
  }

  // Every frame of the capture heard once, in order, from the third block
  // to at least `atLeast`: nothing went back, and unless `mayDrop` nothing
  // was skipped (a monitor pushed more than real time brings drops its
  // surplus to keep its delay). The first block, pushed whole before the
  // tap, is more than the pieces after it need: the monitor may drop part
  // of it at its start.
  // Where the sound jumps (frames dropped, a block pushed negated), the
  // output's converter rings across the jump for a few dozen frames either
  // side: only frames with no jump that near are judged.
  static void expectEachFrameOnce(const std::vector<double>& frames, double atLeast,
                                  bool mayDrop = false) {
    constexpr size_t ringing = 32;
    std::vector<bool> jumps(frames.size(), false);
    for (size_t i = 1; i < frames.size(); ++i)
      jumps[i] = frames[i] < 0 || frames[i - 1] < 0 || std::abs(frames[i] - frames[i - 1]) > 2.5;
    std::vector<bool> settled(frames.size(), true);
    for (size_t i = 0; i < frames.size(); ++i)
      if (jumps[i])
        for (size_t j = i > ringing ? i - ringing : 0; j < std::min(frames.size(), i + ringing); ++j)
          settled[j] = false;
    double last = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
      if (frames[i] < 0 || !settled[i]) continue;
      if (last >= 0) {
        ASSERT_GE(frames[i], last) << "heard frame " << i << " went back: heard twice";
      }
      if (last >= 2 * rate / 10.0 && !mayDrop) {
        ASSERT_LE(frames[i], last + 2) << "frames lost before heard frame " << i;
      }
      last = frames[i];
    }
    EXPECT_GE(last, atLeast) << "the stream stopped hearing the capture";
  }

  // The callback pushed into a stream that had already heard that block.
  static void expectTapped(const std::vector<std::vector<Seen>>& seen, size_t block, size_t s) {
    SCOPED_TRACE("block " + std::to_string(block) + ", stream " + std::to_string(s));
    EXPECT_GT(seen[block][s].before, seen[block - 1][s].after)
        << "nothing came before the callback";
    EXPECT_EQ(seen[block][s].after, seen[block][s].before) << "the push queued the block again";
  }
  // The stream heard the block only from the callback's push.
  static void expectPushedOnly(const std::vector<std::vector<Seen>>& seen, size_t block, size_t s) {
    SCOPED_TRACE("block " + std::to_string(block) + ", stream " + std::to_string(s));
    EXPECT_EQ(seen[block][s].before, seen[block - 1][s].after) << "pieces came before the callback";
    EXPECT_GE(seen[block][s].after - seen[block][s].before, blockBytes * 98 / 100)
        << "the push queued less than the block";
  }

  TempDir dir;
  std::vector<HSTREAM> watched;
  std::vector<std::vector<Seen>> seen;  // per callback, per watched stream

 private:
  std::mutex mutex_;
  std::function<void(int, const void*, DWORD)> push_;
};

TEST_F(LiveTap, AStreamFedWithEachBlockHearsItsPiecesBeforeTheCallbackAndEachFrameOnce) {
  const HSTREAM s = newStream();
  ASSERT_NE(s, 0u);
  watched = {s};
  std::vector<DWORD> answers;
  record([&](int, const void* buffer, DWORD length) {
    answers.push_back(BASS_StreamPutData(s, buffer, length));
    BASS_ChannelPlay(s, FALSE);
  });
  EXPECT_EQ(seen[0][0].before, 0u);
  EXPECT_GE(seen[0][0].after, blockBytes * 98 / 100) << "the first block is pushed as it comes";
  for (size_t b = 1; b < seen.size(); ++b) expectTapped(seen, b, 0);
  for (DWORD answer : answers) EXPECT_NE(answer, static_cast<DWORD>(-1));
  BASS_Free();
  expectEachFrameOnce(heard(), (blocks - 2) * rate / 10.0);
}

// Block 4 is pushed as a copy with other bytes (negated), block 7 not at
// all: each ends the tap, and the stream hears only what the callback
// pushes until it is fed a block as it was given again. The block of either
// callback had already been heard from its pieces; nothing is heard twice.
TEST_F(LiveTap, ACallbackThatPushesSomethingElseOrNothingEndsTheTap) {
  const HSTREAM s = newStream();
  ASSERT_NE(s, 0u);
  watched = {s};
  std::vector<uint8_t> negated(blockBytes);
  record([&](int block, const void* buffer, DWORD length) {
    if (block == 7) return;
    if (block == 4) {
      std::vector<float> samples(length / 4);
      std::memcpy(samples.data(), buffer, length);
      for (float& v : samples) v = -v;
      std::memcpy(negated.data(), samples.data(), length);
      buffer = negated.data();
    }
    BASS_StreamPutData(s, buffer, length);
    BASS_ChannelPlay(s, FALSE);
  });
  for (size_t b : {1, 2, 3}) expectTapped(seen, b, 0);
  EXPECT_GT(seen[4][0].before, seen[3][0].after) << "block 4 was not heard from its pieces";
  EXPECT_GE(seen[4][0].after - seen[4][0].before, blockBytes * 98 / 100) << "the copy is queued";
  expectPushedOnly(seen, 5, 0);
  expectTapped(seen, 6, 0);
  EXPECT_GT(seen[7][0].before, seen[6][0].after) << "block 7 was not heard from its pieces";
  EXPECT_EQ(seen[7][0].after, seen[7][0].before);
  EXPECT_EQ(seen[8][0].before, seen[7][0].after) << "the tap went on after a callback without push";
  expectPushedOnly(seen, 8, 0);
  for (size_t b = 9; b < seen.size(); ++b) expectTapped(seen, b, 0);
  BASS_Free();
  const auto frames = heard();
  // The copy is a block more than real time brings, part or all of which
  // the monitor may drop again.
  expectEachFrameOnce(frames, (blocks - 2) * rate / 10.0, true);
  const auto copied = std::count_if(frames.begin(), frames.end(), [](double f) { return f < 0; });
  EXPECT_LE(static_cast<double>(copied), rate / 10.0 * 1.02) << "the copy was heard twice";
}

// The callback feeds two streams with each block: the first is tapped, the
// second hears each block from the callback's push, as before.
TEST_F(LiveTap, OnlyTheFirstStreamFedIsTapped) {
  const HSTREAM first = newStream(), second = newStream();
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  watched = {first, second};
  record([&](int, const void* buffer, DWORD length) {
    for (HSTREAM s : {first, second}) {
      BASS_StreamPutData(s, buffer, length);
      BASS_ChannelPlay(s, FALSE);
    }
  });
  for (size_t b = 1; b < seen.size(); ++b) {
    expectTapped(seen, b, 0);
    expectPushedOnly(seen, b, 1);
  }
}

// The tapped stream is freed during the recording and another made, as
// unticking and ticking the monitor box does: the freed one leaves the tap,
// and the new one, fed with the blocks, is tapped in its turn.
TEST_F(LiveTap, AFreedStreamLeavesTheTapToTheNextStreamFed) {
  std::atomic<HSTREAM> current{newStream()};
  const HSTREAM next = newStream();
  ASSERT_NE(next, 0u);
  watched = {next};
  std::atomic<int> pushedTo{0};
  record([&](int block, const void* buffer, DWORD length) {
    if (block == 4) {
      // As the window thread would, between two callbacks.
      BASS_StreamFree(current.load());
      current = next;
      pushedTo = block;
    }
    BASS_StreamPutData(current.load(), buffer, length);
    BASS_ChannelPlay(current.load(), FALSE);
  });
  EXPECT_EQ(seen[3][0].after, 0u) << "the new stream heard blocks before it was fed";
  EXPECT_GE(seen[4][0].after - seen[4][0].before, blockBytes * 98 / 100);
  for (size_t b = 5; b < seen.size(); ++b) expectTapped(seen, b, 0);
}

}  // namespace
}  // namespace sonavell::audio::test
