// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The channel history and what is answered from it: levels, newest frames,
// the FFT's scale. Signals are made here, so every expected value is known.
#include "platform/audio/core/history.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/core/channel_data.h"
#include "tests/platform/audio/audio_fixtures.h"

namespace sonavell::audio {
namespace {

struct LevelCase {
  const char* name;
  DWORD channels;
  std::vector<float> frames;  // interleaved
  DWORD expected;
};

TEST(Level, IsThePeakOfEachSideInSixteenBitsEach) {
  const std::vector<LevelCase> cases = {
      {"silence", 2, {0, 0, 0, 0}, 0},
      {"left only", 2, {0.5f, 0, -0.25f, 0}, 16384},
      {"right only", 2, {0, -0.5f, 0, 0.25f}, 16384u << 16},
      {"negative peaks count", 2, {-1.0f, -0.75f}, 32768u | (24576u << 16)},
      {"beyond full scale is full scale", 2, {3.0f, -2.0f}, 32768u | (32768u << 16)},
      {"mono in both halves", 1, {0.25f, -0.5f}, 16384u | (16384u << 16)},
      {"truncated, not rounded", 2, {0.99999f, 0.0f}, 32767},
  };
  for (const auto& c : cases) {
    History h(c.channels);
    h.append(c.frames.data(), c.frames.size() / c.channels);
    EXPECT_EQ(peakLevel(h, 882), c.expected) << c.name;
  }
}

TEST(Level, CoversOnlyTheNewestFrames) {
  History h(2);
  const std::vector<float> loud(2 * 1000, 0.9f), quiet(2 * 882, 0.1f);
  h.append(loud.data(), 1000);
  h.append(quiet.data(), 882);
  EXPECT_EQ(peakLevel(h, 882), 3276u | (3276u << 16));  // trunc(0.1 * 32768)
}

TEST(History, GivesTheNewestFramesOldestFirstAcrossTheRingsEnd) {
  History h(2);
  std::vector<float> frames;
  for (int i = 0; i < 2 * 10000; ++i) frames.push_back(static_cast<float>(i));
  h.append(frames.data(), 7000);
  h.append(frames.data() + 2 * 7000, 3000);  // wraps the 8192-frame ring
  std::vector<float> out(2 * 512);
  h.latest(out.data(), 512);
  for (int i = 0; i < 2 * 512; ++i) ASSERT_EQ(out[i], static_cast<float>(2 * (10000 - 512) + i));
}

TEST(History, FramesBeforeTheStartReadAsSilenceAndSilenceCounts) {
  History h(1);
  const std::vector<float> two = {0.5f, 0.75f};
  h.append(two.data(), 2);
  std::vector<float> out(4, 9.0f);
  h.latest(out.data(), 4);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0.5f, 0.75f}));
  h.appendSilence(1);
  h.latest(out.data(), 2);
  EXPECT_EQ(out[0], 0.75f);
  EXPECT_EQ(out[1], 0.0f);
}

// A writer appending as fast as it can laps readers copying the newest
// frames. Frame n carries the value n + 1 in every channel, so a copy is
// right when each frame holds one value and the frames count up by one,
// after a stretch of silence at most (before the start, or frames the
// writer overran).
std::string checkCopy(const std::vector<float>& copy, DWORD channels) {
  float previous = 0.0f;
  for (size_t f = 0; f < copy.size() / channels; ++f) {
    const float v = copy[f * channels];
    for (DWORD c = 1; c < channels; ++c)
      if (copy[f * channels + c] != v) return "frame " + std::to_string(f) + " is torn";
    if (previous != 0.0f && v != previous + 1.0f)
      return "frame " + std::to_string(f) + " follows " + std::to_string(previous) + " with " +
             std::to_string(v);
    previous = v;
  }
  return {};
}

TEST(History, AReaderLappedByTheWriterGetsOnlyWholeFramesInOrder) {
  for (const DWORD channels : {DWORD{1}, DWORD{2}, DWORD{8}}) {
    History h(channels);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
      std::vector<float> block;
      float next = 1.0f;  // exact in a float up to 2^24 frames
      for (size_t appended = 0, size = 1; appended < 1'000'000; appended += size) {
        size = size * 7 % 4999 + 1;  // 1 to 4999 frames, in no simple pattern
        block.clear();
        for (size_t f = 0; f < size; ++f, next += 1.0f) block.insert(block.end(), channels, next);
        h.append(block.data(), size);
      }
      writing = false;
    });
    std::vector<std::string> faults(3);
    std::vector<std::thread> readers;
    for (size_t r = 0; r < faults.size(); ++r)
      readers.emplace_back([&, r] {
        const size_t frames = r == 0 ? History::capacityFrames : 2048 >> r;
        std::vector<float> copy(frames * channels);
        while (writing && faults[r].empty()) {
          h.latest(copy.data(), frames);
          faults[r] = checkCopy(copy, channels);
        }
      });
    for (auto& t : readers) t.join();
    writer.join();
    for (const auto& fault : faults) EXPECT_EQ(fault, "") << channels << " channels";
  }
}

std::vector<float> fftOf(const std::vector<float>& interleaved, DWORD channels) {
  History h(channels);
  h.append(interleaved.data(), interleaved.size() / channels);
  std::vector<float> bins(fftBins, -1.0f);
  EXPECT_TRUE(fft2048(h, bins.data()));
  return bins;
}

TEST(Fft, AFullScaleSineAtABinCentreReadsOneThere) {
  for (int bin : {1, 10, 100, 511, 1000}) {
    const auto bins = fftOf(test::sine(bin * 48000.0 / 2048, 1.0, 48000, 2048), 2);
    EXPECT_NEAR(bins[bin], 1.0f, 1e-3f) << "bin " << bin;
    const auto peak = std::max_element(bins.begin(), bins.end()) - bins.begin();
    EXPECT_EQ(peak, bin);
  }
}

TEST(Fft, ScalesWithAmplitudeAndReadsAConstantAsItsValue) {
  EXPECT_NEAR(fftOf(test::sine(100 * 48000.0 / 2048, 0.25, 48000, 2048), 2)[100], 0.25f, 1e-3f);
  const auto dc = fftOf(std::vector<float>(2 * 2048, 0.5f), 2);
  EXPECT_NEAR(dc[0], 0.5f, 1e-4f);
  EXPECT_NEAR(dc[1], 0.5f, 1e-4f) << "the Hann window leaks a constant into bin 1";
  EXPECT_LT(dc[5], 1e-4f);
}

TEST(Fft, AveragesTheChannels) {
  auto frames = test::sine(100 * 48000.0 / 2048, 1.0, 48000, 2048);
  for (size_t i = 1; i < frames.size(); i += 2) frames[i] = -frames[i];  // right in opposite phase
  const auto bins = fftOf(frames, 2);
  EXPECT_LT(*std::max_element(bins.begin(), bins.end()), 1e-4f);
  for (size_t i = 1; i < frames.size(); i += 2) frames[i] = 0.0f;  // right silent
  EXPECT_NEAR(fftOf(frames, 2)[100], 0.5f, 1e-3f);
}

TEST(Fft, UsesOnlyTheNewest2048Frames) {
  auto frames = test::sine(50 * 48000.0 / 2048, 1.0, 48000, 4096);
  const auto newer = test::sine(200 * 48000.0 / 2048, 1.0, 48000, 2048);
  std::copy(newer.begin(), newer.end(), frames.begin() + 2 * 2048);
  const auto bins = fftOf(frames, 2);
  EXPECT_NEAR(bins[200], 1.0f, 1e-3f);
  EXPECT_LT(bins[50], 1e-3f);
}

// The window asks for the level and the FFT every 30 ms, and the same
// frames are answered from the last time instead of worked out again. The
// answers must still follow every frame appended, and one history's must
// never be given for another's.
struct Answers {
  std::vector<float> fft;
  DWORD level;
  bool operator==(const Answers&) const = default;
};

Answers answersOf(const History& h) {
  Answers a{std::vector<float>(fftBins, -1.0f), peakLevel(h, 882)};
  EXPECT_TRUE(fft2048(h, a.fft.data()));
  return a;
}

// The same frames in a history that has never been asked anything.
Answers freshAnswers(const std::vector<float>& interleaved, DWORD channels) {
  History h(channels);
  h.append(interleaved.data(), interleaved.size() / channels);
  return answersOf(h);
}

TEST(AnswersAskedAgain, FollowEveryFrameAppended) {
  History h(2);
  std::vector<float> frames = test::sine(100 * 48000.0 / 2048, 0.5, 48000, 2048);
  h.append(frames.data(), 2048);
  const Answers first = answersOf(h);
  EXPECT_EQ(answersOf(h), first);
  EXPECT_EQ(first, freshAnswers(frames, 2));
  // One frame more moves the FFT's window by one frame; a silent frame
  // does not raise the level, a loud one does.
  const std::vector<float> silent = {0.0f, 0.0f}, loud = {0.0f, 1.0f};
  // Each time asked just before the append, so that the last answer is h's.
  for (const auto* next : {&silent, &loud}) {
    const Answers before = answersOf(h);
    h.append(next->data(), 1);
    const Answers after = answersOf(h);
    frames.insert(frames.end(), next->begin(), next->end());
    EXPECT_NE(after.fft, before.fft);
    EXPECT_EQ(after, freshAnswers({frames.end() - 2 * 2048, frames.end()}, 2));
  }
  EXPECT_EQ(answersOf(h).level, 16384u | (32768u << 16));
  h.appendSilence(5000);
  EXPECT_EQ(answersOf(h), freshAnswers(std::vector<float>(2 * 2048, 0.0f), 2));
}

TEST(AnswersAskedAgain, AreEachHistorysOwn) {
  const auto loud = test::sine(100 * 48000.0 / 2048, 1.0, 48000, 2048);
  const auto quiet = test::sine(300 * 48000.0 / 2048, 0.125, 48000, 2048);
  History a(2), b(2);
  a.append(loud.data(), 2048);
  b.append(quiet.data(), 2048);  // as many frames as a: the same count written
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(answersOf(a), freshAnswers(loud, 2)) << round;
    EXPECT_EQ(answersOf(b), freshAnswers(quiet, 2)) << round;
  }
  // A history made where a freed one was, with as many frames, is another.
  auto first = std::make_unique<History>(2);
  first->append(loud.data(), 2048);
  EXPECT_EQ(answersOf(*first), freshAnswers(loud, 2));
  first.reset();
  auto second = std::make_unique<History>(2);
  second->append(quiet.data(), 2048);
  EXPECT_EQ(answersOf(*second), freshAnswers(quiet, 2));
}

TEST(AnswersAskedAgain, LevelsOfOtherLengthsAreMeasured) {
  History h(2);
  const std::vector<float> loud(2 * 1000, 0.5f), quiet(2 * 10, 0.25f);
  h.append(loud.data(), 1000);
  h.append(quiet.data(), 10);
  EXPECT_EQ(peakLevel(h, 882), 16384u | (16384u << 16));
  EXPECT_EQ(peakLevel(h, 10), 8192u | (8192u << 16));
  EXPECT_EQ(peakLevel(h, 882), 16384u | (16384u << 16));
}

}  // namespace
}  // namespace sonavell::audio
