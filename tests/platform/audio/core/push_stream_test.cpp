// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a push stream says it holds, asked from a third thread while one
// thread pushes and the output thread plays it away as fast as it can: the
// queue runs near empty the whole time, where a length and a position read
// at two moments once made 0xFFFFFFFE bytes, and later a reader held up
// between the two reads 1.9 MB. Every answer must lie within what the
// queue can hold here, and the position never pass the length.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/core/live_fill.h"
#include "platform/audio/core/push_stream.h"
#include "platform/audio/sdl/sdl_converter.h"

namespace sonavell::audio {
namespace {

constexpr DWORD rate = 48000;
constexpr size_t period = 256;

struct HammerCase {
  const char* name;
  SampleType type;
  size_t pushBytes;  // not always whole frames: a partial frame waits in the stream
  bool live;         // pushed as from a capture callback (the live monitor's fill)
  bool restarts;     // the reader also restarts the stream now and then
};

class PushStreamCounts : public ::testing::TestWithParam<HammerCase> {};

TEST_P(PushStreamCounts, AreNeverTornBetweenThePushingAndThePlayingThread) {
  const HammerCase& c = GetParam();
  const Format format{rate, 2, c.type};
  const auto stream = std::make_shared<PushStream>(format, newConverter(format, rate), rate, period);
  ASSERT_TRUE(stream->converts());
  const uint64_t frameBytes = format.frameBytes();
  // The pusher pushes only once the queue is found below a period, and only
  // it makes the queue longer: the queue is never more than that period,
  // one push and, live, the silence a refill puts ahead of it (with the
  // cushion a queue that runs dry again and again grows). An answer above
  // that pairs a length with the position of another moment.
  const uint64_t pad = c.live ? LiveFill(rate, period, stream->converterDelayFrames()).refillFrames(0) +
                                    LiveFill::mostCushionFrames(rate)
                              : 0;
  const uint64_t most = (period + pad) * frameBytes + c.pushBytes;
  ASSERT_LT(most, PushStream::capacityFrames(format) * frameBytes);
  std::vector<uint8_t> bytes(c.pushBytes, 0x40);

  std::atomic<bool> reading{true};
  std::atomic<uint64_t> badAnswers{0};
  std::atomic<DWORD> worst{0};
  const auto judge = [&](uint64_t answer) {
    if (answer > most) {
      ++badAnswers;
      worst = static_cast<DWORD>(std::min<uint64_t>(answer, 0xFFFFFFFFu));
    }
  };

  // The queue is kept about one period long, so the output empties it again
  // and again: where a count read late passes the other.
  std::thread pusher([&] {
    while (reading.load())
      if (stream->queuedBytes() < period * frameBytes)
        if (const auto queued = stream->put(bytes.data(), static_cast<DWORD>(bytes.size()), c.live))
          judge(*queued);
  });
  std::thread output([&] {
    std::vector<float> mix(period * 2), scratch(period * 2);
    while (reading.load()) {
      std::fill(mix.begin(), mix.end(), 0.0f);
      stream->render(mix.data(), period, scratch.data(), rate);
    }
  });
  for (int read = 1; read <= 300000; ++read) {
    judge(stream->queuedBytes());
    const QWORD position = *stream->positionBytes();
    const QWORD length = *stream->lengthBytes();
    if (position > length) judge(0xFFFFFFFFu);
    // Back to the start, as a restarted play does (no output plays it here).
    if (c.restarts && read % 4096 == 0) stream->play(true);
  }
  reading = false;
  pusher.join();
  output.join();
  EXPECT_EQ(badAnswers.load(), 0u) << "the queue was once said to hold " << worst.load()
                                   << " bytes; it holds at most " << most;
}

const HammerCase hammerCases[] = {
    {"Float16Frames", SampleType::f32, 16 * 8, false, false},
    {"Float16FramesLive", SampleType::f32, 16 * 8, true, false},
    {"Int16PartialFrames", SampleType::s16, 4 * 7 + 2, false, false},
    {"Int16PartialFramesLive", SampleType::s16, 4 * 7 + 2, true, false},
    {"EightBitWithRestarts", SampleType::u8, 2 * 33, false, true},
    {"FloatLiveWithRestarts", SampleType::f32, 8 * 20, true, true},
};

INSTANTIATE_TEST_SUITE_P(Threads, PushStreamCounts, ::testing::ValuesIn(hammerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonavell::audio
