// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The push stream as a live monitor, driven push by push and period by
// period the way the capture side and the output mixer drive it, with the
// two clocks under the test's control. Each case runs on pushes of 20 ms (a
// recording's live tap hands over every piece) and of 100 ms (a callback's
// block pushed as it is, into a stream that is not tapped); "block" below is
// either. Every frame says which captured frame it is (numbered_frames.h),
// also where the output's converter filters and interpolates between
// neighbours while it corrects a drift.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/audio/core/live_fill.h"
#include "platform/audio/core/push_stream.h"
#include "platform/audio/sdl/sdl_converter.h"
#include "tests/support/numbered_frames.h"

namespace sonavell::audio {
namespace {

constexpr DWORD rate = 48000;
constexpr size_t period = 1024;
constexpr size_t frameBytes = 8;
constexpr double pi = 3.14159265358979323846;

struct PushCase {
  const char* name;
  size_t frames;
};
const auto pushCases =
    ::testing::Values(PushCase{"Pieces", rate / 50}, PushCase{"Blocks", rate / 10});

class LiveMonitorFixture : public ::testing::Test {
 protected:
  explicit LiveMonitorFixture(size_t frames) : block(frames) {}

  // Pushes the next numbered block as the capture callback does.
  void push(bool live = true) {
    std::vector<uint8_t> bytes(block * frameBytes);
    for (size_t j = 0; j < block; ++j) {
      float frame[2];
      testing::NumberedFrames::make(pushed * block + j, frame);
      std::memcpy(bytes.data() + j * frameBytes, frame, frameBytes);
    }
    fillsBeforePush.push_back(queued());
    ASSERT_TRUE(stream.put(bytes.data(), static_cast<DWORD>(bytes.size()), live).has_value());
    ++pushed;
  }

  // When block `k` is due: once its last frame is captured.
  double dueAt(size_t k) const {
    return dueFrom + static_cast<double>((k + 1 - dueCount) * block) / (rate * (1 + drift));
  }
  // The capture clock runs at `fast` from the last block due on.
  void setDrift(double fast) {
    if (fast == drift) return;
    dueFrom = pushed > 0 ? dueAt(pushed - 1) : 0;
    dueCount = pushed;
    drift = fast;
  }

  // One output period, as the mixer takes it.
  void render() {
    std::vector<float> mix(period * 2, 0.0f), scratch(period * 2);
    stream.render(mix.data(), period, scratch.data(), rate);
    heard.insert(heard.end(), mix.begin(), mix.end());
    ++rendered;
  }

  // Runs both clocks for `seconds` of output time, the capture's `fast`
  // (0.005: 0.5 %) ahead of the output's, and wandering about that by up to
  // `wander` over every ten minutes. Each block is delivered up to
  // `lateSeconds` after it is due (evenly, and the same every run), after
  // the one before it.
  void run(double seconds, double fast, double lateSeconds = 0, double wander = 0) {
    const size_t until = rendered + static_cast<size_t>(seconds * rate / period);
    while (rendered < until) {
      const double now = static_cast<double>(rendered * period) / rate;
      setDrift(fast + wander * std::sin(2 * pi * now / 600));
      for (;;) {
        const double due = std::max(dueAt(pushed) + lateSeconds * late(), delivered);
        if (due > now) break;
        delivered = due;
        push();
      }
      render();
      corrections.push_back(stream.correction());
      drifts.push_back(drift);
    }
  }

  // The capture delivers nothing for `seconds`: stalled, its blocks come
  // later all at once; reopened, they are gone.
  void stall(double seconds, bool reopened) {
    const size_t until = rendered + static_cast<size_t>(seconds * rate / period);
    while (rendered < until) {
      render();
      corrections.push_back(stream.correction());
      drifts.push_back(drift);
    }
    if (!reopened) return;
    pushed += static_cast<size_t>(seconds * rate * (1 + drift)) / block;
  }

  // Evenly from 0 to 1, the same sequence every run.
  double late() {
    lateState = lateState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(lateState >> 11) / 9007199254740992.0;
  }

  size_t queued() const {
    return static_cast<size_t>(*stream.lengthBytes() - *stream.positionBytes()) / frameBytes;
  }

  // The captured frame each heard frame is, to a fraction of a frame; -1
  // for silence.
  // How far a frame's reading may stray from the frame it is.
  static constexpr double slack = 0.5;
  std::vector<double> heardFrames() const {
    std::vector<double> out;
    testing::NumberedFrames reader;
    for (size_t i = 0; i < heard.size(); i += 2) out.push_back(reader.read(&heard[i]).value_or(-1));
    return out;
  }

  const size_t block;
  const Format format{rate, 2, SampleType::f32};
  PushStream stream{format, newConverter(format, rate), rate, period};
  const LiveFill limits{rate, period, LiveResampler(2, rate, rate).filterDelayFrames()};
  size_t pushed = 0, rendered = 0;
  // The capture's clock: how fast it runs now, from which block and time on,
  // and when the last block was delivered (seconds of the output's clock).
  double drift = 0, dueFrom = 0, delivered = 0;
  size_t dueCount = 0;
  uint64_t lateState = 0x2545F4914F6CDD1DULL;
  std::vector<size_t> fillsBeforePush;
  std::vector<double> corrections;  // the stream's, at each period
  std::vector<double> drifts;       // the capture clock's, at each period
  std::vector<float> heard;
};

struct DriftCase {
  const char* name;
  double fast;
  double lateSeconds = 0;  // how late a block may be delivered
  double wander = 0;       // how far the drift wanders over ten minutes
};

class LiveMonitor : public LiveMonitorFixture, public ::testing::WithParamInterface<PushCase> {
 protected:
  LiveMonitor() : LiveMonitorFixture(GetParam().frames) {}
};

class LiveMonitorDrift : public LiveMonitorFixture,
                         public ::testing::WithParamInterface<std::tuple<DriftCase, PushCase>> {
 protected:
  LiveMonitorDrift() : LiveMonitorFixture(std::get<1>(GetParam()).frames) {}
};

// Ten minutes on two clocks: the queue stays in its band without ever
// dropping or running dry, and every frame comes out once, in order, at
// most resampled by the stretch. A clock as far off as 0.5 % (five times
// what crystals differ by) may take the queue to a drop or a refill while
// its drift is still being learned; from the first minute on it holds.
TEST_P(LiveMonitorDrift, HoldsItsFillAndOrderWhenTheCaptureClockDrifts) {
  const double fast = std::get<0>(GetParam()).fast;
  run(600.0, fast);
  const size_t from = fast == 0.0 ? rate : 60 * rate;
  for (size_t i = from / block; i < fillsBeforePush.size(); ++i) {
    ASSERT_LE(fillsBeforePush[i], limits.targetFrames() + limits.marginFrames()) << "block " << i;
    ASSERT_GT(fillsBeforePush[i], 0u) << "block " << i << " found the queue dry";
  }
  // From the first second on: the very first blocks may find the queue dry
  // before it has settled.
  const auto frames = heardFrames();
  const auto first = std::find_if(frames.begin() + static_cast<long>(from), frames.end(),
                                  [](double f) { return f >= 0; });
  ASSERT_NE(first, frames.end());
  double last = *first;
  for (auto it = first + 1; it != frames.end(); ++it) {
    ASSERT_GE(*it, last - slack) << "frame " << (it - frames.begin()) << " went back or was silence";
    ASSERT_LE(*it, last + 2) << "frames dropped at " << (it - frames.begin());
    last = *it;
  }
  EXPECT_GT(last, 590.0 * rate) << "the output stopped hearing the feed";
}

// The pitch the monitor plays at is the correction against the drift: with
// equal clocks within 0.02 % of none, ever; against a clock 0.5 % off never
// moving by more than 0.1 % from one 100 ms to the next while it learns the
// drift, and from the first minute on within 0.1 % of the drift and moving
// by 0.05 % at most.
TEST_P(LiveMonitorDrift, CorrectsNoMoreThanTheDriftAndSmoothly) {
  const double fast = std::get<0>(GetParam()).fast;
  run(120.0, fast);
  const size_t perTenth = rate / 10 / period;
  for (size_t i = 0; i < corrections.size(); ++i) {
    const double seconds = static_cast<double>(i * period) / rate;
    if (fast == 0.0) {
      ASSERT_NEAR(corrections[i], 0.0, 0.0002) << "equal clocks corrected at " << seconds << " s";
      continue;
    }
    if (seconds >= 60.0) {
      ASSERT_NEAR(corrections[i], fast, 0.001) << "at " << seconds << " s";
    }
    if (i >= perTenth) {
      ASSERT_NEAR(corrections[i], corrections[i - perTenth],
                  seconds >= 60.0 ? 0.0005 : 0.001 + 1e-9)
          << "at " << seconds << " s";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clocks, LiveMonitorDrift,
                         ::testing::Combine(::testing::Values(DriftCase{"Fast", 0.005},
                                                              DriftCase{"Slow", -0.005},
                                                              DriftCase{"Same", 0.0}),
                                            pushCases),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

// A stall of the capture, or its device opened anew (the server
// restarted), after the drift was learned: the monitor learns the clocks
// afresh, so the pitch is right at once, within 0.1 % of the input's over
// every 100 ms, never the stall taken up as drift; and it is learned again.
struct StallCase {
  const char* name;
  double before, after;  // the capture clock's drift before and after
  bool reopened;
};

class LiveMonitorStall : public LiveMonitorFixture,
                         public ::testing::WithParamInterface<std::tuple<StallCase, PushCase>> {
 protected:
  LiveMonitorStall() : LiveMonitorFixture(std::get<1>(GetParam()).frames) {}
};

TEST_P(LiveMonitorStall, LearnsTheClocksAfreshAfterAStallOrAReopen) {
  const StallCase c = std::get<0>(GetParam());
  run(60.0, c.before);
  const size_t from = corrections.size();
  ASSERT_NEAR(corrections.back(), c.before, 0.0002) << "the drift was not learned first";
  setDrift(c.after);
  stall(c.reopened ? 1.0 : 0.7, c.reopened);
  run(90.0, c.after);
  for (size_t i = from; i < corrections.size(); ++i) {
    const double seconds = static_cast<double>((i - from) * period) / rate;
    ASSERT_NEAR(corrections[i], drifts[i], 0.001) << seconds << " s after the stall";
    if (seconds >= 60.0) {
      ASSERT_NEAR(corrections[i], drifts[i], 0.0002) << seconds << " s after the stall";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, LiveMonitorStall,
    ::testing::Combine(::testing::Values(StallCase{"Stalled", 0.0, 0.0, false},
                                         StallCase{"StalledDrifting", 0.0003, 0.0003, false},
                                         StallCase{"Reopened", 0.0, 0.0, true}),
                       pushCases),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// The capture thread stalls for 700 ms, then hands over the seven blocks
// (35 pieces) that piled up at once: the surplus is gone before the next
// block comes, what is dropped is the oldest, and the queue goes on at its
// fill. A drop leaves the refill queued ahead of the last block.
TEST_P(LiveMonitor, ABurstIsDroppedBeforeTheNextBlock) {
  run(2.0, 0.0);
  const size_t before = pushed;
  while (rendered * period < static_cast<size_t>(2.7 * rate)) render();
  heard.clear();
  const size_t fillsBefore = fillsBeforePush.size();
  run(static_cast<double>(period) / rate, 0.0);
  const size_t burst = pushed - before;
  ASSERT_GE(burst, 7u) << "no burst came";
  EXPECT_LE(queued(), limits.refillFrames(block) + block) << "the burst still stands in the queue";
  const double afterDrop = heardFrames().back();
  const size_t kept = limits.refillFrames(block) - limits.targetFrames() + block;
  EXPECT_GE(afterDrop, static_cast<double>(pushed * block - kept) - slack)
      << "what plays after the burst is not its newest";
  heard.clear();
  run(2.0, 0.0);
  for (size_t i = fillsBefore + burst; i < fillsBeforePush.size(); ++i)
    ASSERT_LE(fillsBeforePush[i], limits.targetFrames() + limits.marginFrames()) << "block " << i;
  double last = afterDrop;
  for (double f : heardFrames()) {
    ASSERT_GE(f, last - slack) << "a frame went back or silence came after the burst";
    last = f;
  }
}

// One block comes four periods early, the next on time again: the queue
// is high at that one block only, which is the callback's timing and no
// backlog, so nothing is dropped and every frame plays in turn.
TEST_P(LiveMonitor, OneEarlyBlockIsNoBurst) {
  if (block < period)
    GTEST_SKIP() << "a push shorter than an output period never finds the queue high alone";
  run(2.0, 0.0);
  for (const size_t last = pushed; pushed == last;) run(static_cast<double>(period) / rate, 0.0);
  while (static_cast<double>((pushed + 1) * block) / rate >
         static_cast<double>((rendered + 4) * period) / rate)
    render();
  push();
  EXPECT_GT(fillsBeforePush.back(), limits.targetFrames() + limits.marginFrames())
      << "the block was not early enough";
  run(2.0, 0.0);
  const auto frames = heardFrames();
  for (size_t i = rate + 1; i < frames.size(); ++i) {
    ASSERT_GE(frames[i], frames[i - 1] - slack) << "frame " << i << " went back or was silence";
    ASSERT_LE(frames[i], frames[i - 1] + 2) << "frames dropped at " << i;
  }
}

// The feed stops for longer than a block: the output plays silence, and the
// next block is queued behind the refill's worth of it, so the queue is back
// at its fill at once and the block plays right after that silence.
TEST_P(LiveMonitor, ADryQueueIsRefilledAtOnce) {
  run(2.0, 0.0);
  while (queued() > 0) render();
  render();
  const size_t silentFrom = heard.size() / 2;
  push();
  EXPECT_EQ(queued(), limits.refillFrames(block) + block);
  for (size_t n = 0; n <= limits.refillFrames(block) / period; ++n) render();
  const auto frames = heardFrames();
  EXPECT_EQ(frames[silentFrom], -1);
  const auto firstHeard = std::find_if(frames.begin() + static_cast<long>(silentFrom), frames.end(),
                                       [](double f) { return f >= 0; });
  ASSERT_NE(firstHeard, frames.end()) << "the new block did not play right after the refill";
  EXPECT_NEAR(*firstHeard, static_cast<double>((pushed - 1) * block), 2.0);
}

// The same while the output's converter corrects a drift, so that it plays
// between frames: the last sound before the gap is not drawn into what
// follows it. Up to the two frames the interpolation looks ahead of the
// block, the refill is heard as the silence it is (a little shorter than
// queued, as the correction takes it faster).
TEST_P(LiveMonitor, NothingBeforeAGapIsHeardAfterIt) {
  run(4.0, 0.005);
  ASSERT_NE(stream.correction(), 0.0) << "no drift was corrected";
  while (queued() > 0) render();
  render();
  const size_t silentFrom = heard.size() / 2;
  push();
  for (size_t n = 0; n <= limits.refillFrames(block) / period + 1; ++n) render();
  const auto refillHeard = static_cast<size_t>(
      static_cast<double>(limits.refillFrames(block)) / (1.0 + std::abs(stream.correction())) - 3 -
      static_cast<double>(stream.converterDelayFrames()));
  // The last frames of the refill are the filter reaching into the block
  // after it: those are the block's, not what came before the gap.
  ASSERT_GE(heard.size() / 2, silentFrom + refillHeard);
  for (size_t f = silentFrom; f < silentFrom + refillHeard; ++f)
    ASSERT_EQ(heard[2 * f], 0.0f) << "frame " << f - silentFrom << " of the refill";
}

// Fed from no capture callback, a push stream is a plain queue: data pushed
// far ahead is all kept, and a queue with no room refuses a push whole.
TEST_P(LiveMonitor, APlainQueueKeepsEverythingAndRefusesWhatDoesNotFit) {
  const size_t capacityBlocks = PushStream::capacityFrames(format) / block;
  for (size_t i = 0; i < capacityBlocks; ++i) push(false);
  EXPECT_EQ(queued(), capacityBlocks * block);
  const float one[2] = {0.5f, 0.5f};
  EXPECT_FALSE(stream.put(reinterpret_cast<const uint8_t*>(one), frameBytes, false).has_value());
  EXPECT_EQ(queued(), capacityBlocks * block) << "a refused push changed the queue";
  render();
  EXPECT_TRUE(stream.put(reinterpret_cast<const uint8_t*>(one), frameBytes, false).has_value());
  const auto frames = heardFrames();
  for (size_t i = 0; i < period; ++i) ASSERT_NEAR(frames[i], static_cast<double>(i), slack);
}

INSTANTIATE_TEST_SUITE_P(Pushes, LiveMonitor, pushCases,
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonavell::audio
