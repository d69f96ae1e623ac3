// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "spectrum/frame.h"
#include "tests/spectrum/bars_before.h"
#include "tests/spectrum/frame_check.h"

namespace sonavell::spectrum {
namespace {

using testing::differences;

// Bar j of height h: rows 0 to h - 1 of columns 18j + 1 to 18j + 17, each row
// holding its own number.
Frame barsOf(const std::map<int, int>& heights) {
  Frame f{};
  for (auto [j, h] : heights)
    for (int r = 0; r < h; ++r)
      for (int x = 18 * j + 1; x <= 18 * j + 17; ++x) f.at(std::size_t(r) * kImageWidth + x) = r;
  return f;
}

using Magnitudes = std::array<float, kFftBins>;

// Bins first to last (inclusive) set to `value`, the rest 0.
struct Fill {
  int first, last;
  float value;
};

Magnitudes magnitudes(const std::vector<Fill>& fills) {
  Magnitudes m{};
  for (const Fill& f : fills)
    for (int k = f.first; k <= f.last; ++k) m[k] = f.value;
  return m;
}

struct BarCase {
  const char* name;
  std::vector<Fill> fills;
  std::map<int, int> heights;  // bar → rows; bars not named show nothing
};

class BarFrame : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarFrame, IsExactlyTheExpectedImage) {
  const BarCase& c = GetParam();
  EXPECT_EQ(differences(barFrame(magnitudes(c.fills)), barsOf(c.heights)), "");
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The magnitudes below sit a little way from a row boundary of the height
// h = trunc(sqrt(sum / (ln n / 2.302585)) × 96 × 1.7 - 4), n = bins + 10.
INSTANTIATE_TEST_SUITE_P(
    Heights, BarFrame,
    ::testing::Values(
        BarCase{"SilenceShowsNoBar", {}, {}},
        BarCase{"FullScaleIsCappedAt96Rows", {{0, 0, 1.0f}}, {{0, 96}}},
        BarCase{"HugeAndInfiniteAreCapped", {{1, 1, 3e38f}, {2, 2, kInf}}, {{1, 96}, {2, 96}}},
        BarCase{"HeightOneShowsNothing", {{0, 0, 0.0011827681f}}, {}},           // h 1.50000006
        BarCase{"HeightTwoShowsRowOne", {{0, 0, 0.0016519654f}}, {{0, 2}}},      // h 2.5000001
        BarCase{"HeightTruncatesTowardZero", {{5, 5, 0.11741818f}}, {{5, 50}}},  // h 50.79999
        // With the exact base-10 logarithm this would be 15.0000003.
        BarCase{"DivisorIsLnOver2_302585", {{0, 0, 0.014115017838776112f}}, {{0, 14}}},
        // n = 175 + 10; with n = 175 the bar would be 68 rows.
        BarCase{"TopBandCountsItsBinsPlusTen", {{624, 798, 0.0025f}}, {{27, 67}}},
        // Summed in float: 33.00001; summed in double it would be 32.99998.
        BarCase{"BandSumIsAddedUpInFloat", {{624, 798, 0.0006659f}}, {{27, 33}}},
        BarCase{
            "NegativeOrNaNSumShowsNoBar", {{3, 3, -1.0f}, {4, 4, kNaN}, {5, 5, 1.0f}}, {{5, 96}}},
        BarCase{"UnusedTopBinsShowNothing", {{799, 1023, 1.0f}}, {}},
        BarCase{"EveryBarCapped",
                {{0, 1023, 1.0f}},
                {{0, 96},  {1, 96},  {2, 96},  {3, 96},  {4, 96},  {5, 96},  {6, 96},
                 {7, 96},  {8, 96},  {9, 96},  {10, 96}, {11, 96}, {12, 96}, {13, 96},
                 {14, 96}, {15, 96}, {16, 96}, {17, 96}, {18, 96}, {19, 96}, {20, 96},
                 {21, 96}, {22, 96}, {23, 96}, {24, 96}, {25, 96}, {26, 96}, {27, 96}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Which bins each bar sums: bands 0 to 10 are the single bins 0 to 10 (band
// 0 the DC bin), then ever wider bands up to bin 798.
constexpr std::array<std::array<int, 2>, kBarCount> kBands{{
    {0, 0},     {1, 1},     {2, 2},     {3, 3},     {4, 4},     {5, 5},     {6, 6},
    {7, 7},     {8, 8},     {9, 9},     {10, 10},   {11, 14},   {15, 18},   {19, 23},
    {24, 31},   {32, 39},   {40, 51},   {52, 66},   {67, 85},   {86, 109},  {110, 140},
    {141, 180}, {181, 230}, {231, 295}, {296, 379}, {380, 486}, {487, 623}, {624, 798},
}};

TEST(BarBands, EachBinRaisesExactlyItsOwnBar) {
  for (int k = 0; k < kFftBins; ++k) {
    std::map<int, int> heights;
    for (int j = 0; j < kBarCount; ++j)
      if (kBands[j][0] <= k && k <= kBands[j][1]) heights[j] = 96;
    ASSERT_EQ(differences(barFrame(magnitudes({{k, k, 1.0f}})), barsOf(heights)), "")
        << "bin " << k;
  }
}

TEST(BarBands, GapColumnsAndTheRightEdgeStayBackground) {
  const Frame image = barFrame(magnitudes({{0, 1023, 1.0f}}));
  for (int r = 0; r < kImageHeight; ++r) {
    for (int j = 0; j <= kBarCount; ++j)
      ASSERT_EQ(image[std::size_t(r) * kImageWidth + 18 * j], 0) << "row " << r << " bar " << j;
    for (int x = 504; x < kImageWidth; ++x)
      ASSERT_EQ(image[std::size_t(r) * kImageWidth + x], 0) << "row " << r << " col " << x;
  }
  // The rows of a bar count up from the bottom row in memory.
  EXPECT_EQ(image[0 * kImageWidth + 1], 0);
  EXPECT_EQ(image[1 * kImageWidth + 1], 1);
  EXPECT_EQ(image[95 * kImageWidth + 503], 95);
}

// The frames are drawn with a band table and a square root now; they must
// be the very frames drawn before, pixel for pixel. Where a 1-ulp
// difference of the level could show is at a row boundary, so every
// boundary of every bar is met, from both sides.
std::string asBefore(const Magnitudes& m) {
  return differences(barFrame(m), before::barFrame(m));
}

// The least float sum that gives bar `band` at least `rows` rows before.
float firstSumWith(int bins, int rows) {
  uint32_t lo = 0, hi = std::bit_cast<uint32_t>(8.0f);  // 8 is past every cap
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (before::heightOf(std::bit_cast<float>(mid), bins) >= rows)
      hi = mid;
    else
      lo = mid + 1;
  }
  return std::bit_cast<float>(lo);
}

TEST(BarFrameAsBefore, EveryRowBoundaryOfEveryBarFromBothSides) {
  const auto bins = before::binsPerBand();
  for (int j = 0, first = 0; j < kBarCount; first += bins[j++]) {
    for (int rows = 1; rows <= kImageHeight; ++rows) {
      const uint32_t edge = std::bit_cast<uint32_t>(firstSumWith(bins[j], rows));
      for (uint32_t u = edge - 3; u <= edge + 3; ++u) {
        Magnitudes m{};
        m[first] = std::bit_cast<float>(u);  // the band's sum, exactly
        ASSERT_EQ(barHeight(j, m[first]), before::heightOf(m[first], bins[j]))
            << "bar " << j << " sum " << m[first];
        ASSERT_EQ(asBefore(m), "") << "bar " << j << " sum " << m[first];
      }
    }
  }
}

TEST(BarFrameAsBefore, SpectraOfEveryLoudness) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (float scale : {1e-5f, 1e-4f, 1e-3f, 0.01f, 0.1f, 1.0f, 10.0f}) {
    for (int i = 0; i < 200; ++i) {
      Magnitudes m{};
      for (float& v : m) v = scale * unit(gen) * unit(gen) / (1 + 0.01f * unit(gen) * 1024);
      ASSERT_EQ(asBefore(m), "") << "scale " << scale << " spectrum " << i;
    }
  }
}

TEST(BarFrameAsBefore, SumsNoFftGives) {
  const std::vector<float> odd = {
      -kInf, kInf, kNaN, -kNaN, -0.0f, 0.0f, -1.0f, std::numeric_limits<float>::denorm_min(),
      std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
      -std::numeric_limits<float>::max()};
  const auto bins = before::binsPerBand();
  for (int j = 0; j < kBarCount; ++j)
    for (float v : odd)
      EXPECT_EQ(barHeight(j, v), before::heightOf(v, bins[j])) << "bar " << j << " sum " << v;
  for (float v : odd) {
    Magnitudes m;
    m.fill(v);
    EXPECT_EQ(asBefore(m), "") << "every bin " << v;
  }
}

}  // namespace
}  // namespace sonavell::spectrum
