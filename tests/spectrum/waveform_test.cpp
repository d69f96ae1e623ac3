// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "spectrum/frame.h"
#include "tests/spectrum/frame_check.h"

namespace sonavell::spectrum {
namespace {

using testing::across;
using testing::differences;
using testing::frameOf;
using testing::Run;
using testing::up;

// Odd and even count channels from 1, while the sample functions get them from 0: c == 0 and c ==
// 2 are red, c == 1 is green.
constexpr uint8_t kRed = kOddChannelValue;
constexpr uint8_t kGreen = kEvenChannelValue;

// Interleaved samples: sample(channel, column) for 512 columns.
std::vector<float> samples(uint32_t channels, const std::function<float(uint32_t, int)>& sample) {
  std::vector<float> out(std::size_t(channels) * kImageWidth);
  // Column x of channel c lands at x × channels + c: with two channels, c = 1 at column 3 is
  // element 7. Zero channels give an empty vector.
  for (int x = 0; x < kImageWidth; ++x)
    for (uint32_t c = 0; c < channels; ++c) out[std::size_t(x) * channels + c] = sample(c, x);
  return out;
}

// A sample that lands in the middle of row `row`: (1 - s) × 48 = row + 0.5.
float onRow(int row) { return 1.0f - (row + 0.5f) / 48.0f; }

// One input signal and the runs that make up its whole image; a pixel outside the listed runs
// counts as background, so stray pixels fail the case too.
struct WaveCase {
  const char* name;
  uint32_t channels;
  std::function<float(uint32_t, int)> sample;
  std::vector<Run> expected;
};

class WaveformFrame : public ::testing::TestWithParam<WaveCase> {};

// differences() gives text that is empty when the images agree, so comparing with "" puts the
// deviations into the failure message.
TEST_P(WaveformFrame, IsExactlyTheExpectedImage) {
  const WaveCase& c = GetParam();
  const Frame image = waveformFrame(c.channels, samples(c.channels, c.sample));
  EXPECT_EQ(differences(image, frameOf(c.expected)), "");
}

// A column's run starts next to the previous column's row and ends on its own. Going from row 10
// to 80 at column 101 fills rows 11 to 80; going back at column 300 fills 10 to 79. Channels are
// drawn in order, so where two traces meet the later one shows, as with green over red in stereo
// silence. The case names become test names, so they must be unique and made of characters that
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Traces, WaveformFrame,
    ::testing::Values(
        WaveCase{"MonoSilenceIsRedOnRow48",
                 1,
                 [](uint32_t, int) { return 0.0f; },
                 {across(48, 0, 511, kRed)}},
        WaveCase{"StereoSilenceShowsGreenOverRed",
                 2,
                 [](uint32_t, int) { return 0.0f; },
                 {across(48, 0, 511, kGreen)}},
        // The first sample of a frame is channel 1: red at the bottom.
        WaveCase{"StereoChannelsComeInterleavedFirstRed",
                 2,
                 [](uint32_t c, int) { return c == 0 ? 1.0f : -1.0f; },
                 {across(0, 0, 511, kRed), across(95, 0, 511, kGreen)}},
        WaveCase{"ThirdChannelIsRedAgain",
                 3,
                 [](uint32_t c, int) { return c == 0   ? 1.0f
                                              : c == 1 ? 0.0f
                                                       : -1.0f; },
                 {across(0, 0, 511, kRed), across(48, 0, 511, kGreen), across(95, 0, 511, kRed)}},
        WaveCase{"JumpFillsTheColumnUpAndDown",
                 1,
                 [](uint32_t, int x) { return onRow(x <= 100 || x >= 300 ? 10 : 80); },
                 {across(10, 0, 100, kRed), up(101, 11, 80, kRed), across(80, 101, 299, kRed),
                  up(300, 10, 79, kRed), across(10, 300, 511, kRed)}},
        // Channel 2's run across column 101 covers channel 1's pixel on row 48.
        WaveCase{"LaterChannelsRunCoversEarlierTrace",
                 2,
                 [](uint32_t c, int x) { return c == 0 ? 0.0f : onRow(x <= 100 ? 10 : 80); },
                 {across(48, 0, 511, kRed), across(10, 0, 100, kGreen), up(101, 11, 80, kGreen),
                  across(80, 101, 511, kGreen)}},
        // Column 0 has no previous row to run from: one pixel, whatever the row.
        WaveCase{"FirstColumnIsASinglePixel",
                 1,
                 [](uint32_t, int x) { return x == 0 ? -1.0f : 0.0f; },
                 {across(95, 0, 0, kRed), up(1, 48, 94, kRed), across(48, 1, 511, kRed)}},
        WaveCase{"NoChannelsNoTrace", 0, [](uint32_t, int) { return 0.0f; }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The row a constant mono signal lies on.
struct RowCase {
  float sample;
  int row;
};

class WaveformRow : public ::testing::TestWithParam<RowCase> {};

// A constant signal has no jumps, so the image must be one full-width line, column 0 included,
// with nothing above or below it.
TEST_P(WaveformRow, ConstantSignalLiesOnItsRow) {
  const RowCase& c = GetParam();
  const Frame image = waveformFrame(1, samples(1, [&](uint32_t, int) { return c.sample; }));
  EXPECT_EQ(differences(image, frameOf({across(c.row, 0, 511, kRed)})), "")
      << "sample " << c.sample;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
// The row is (1 - s) × 48, cut to a whole number and kept within 0 to 95: 0.5 gives 24, -0.5 gives
// 72, and -1 gives 96, held at 95. For -1e10 the product is about 4.8e11, too large for a 32-bit
// int. Converting such a value, an infinity or a NaN to int is undefined in C++, so limits have to
// be applied before the conversion. NaN is expected on row 48, the row of silence.
INSTANTIATE_TEST_SUITE_P(
    RowsTruncateAndClamp, WaveformRow,
    ::testing::Values(RowCase{1.0f, 0}, RowCase{-1.0f, 95},  // 96 would be past the top
                      RowCase{2.0f, 0}, RowCase{-2.0f, 95}, RowCase{-1e10f, 95}, RowCase{3e38f, 0},
                      RowCase{kInf, 0}, RowCase{-kInf, 95}, RowCase{0.5f, 24}, RowCase{-0.5f, 72},
                      RowCase{0.01f, 47},   // 47.52 truncates, it does not round to 48
                      RowCase{-0.01f, 48},  // 48.48
                      RowCase{std::numeric_limits<float>::quiet_NaN(), 48}));

TEST(WaveformInput, TooFewSamplesForTheChannelCountIsRefused) {
  // 1023 floats: one short of the 1024 that two channels need, yet more than the 512 that one
  // channel needs, so the last call accepts the surplus.
  const std::vector<float> short_(2 * kImageWidth - 1);
  EXPECT_THROW(waveformFrame(2, short_), std::length_error);
  // 0x80000000 × 512 is 2^40, which wraps to 0 in 32 bits; a length check done in that width would
  // let this call through.
  EXPECT_THROW(waveformFrame(0x80000000u, short_), std::length_error);
  EXPECT_NO_THROW(waveformFrame(1, short_));
}

}  // namespace
}  // namespace sonavell::spectrum
