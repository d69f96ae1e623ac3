// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The judges of the end-to-end take must themselves see the faults they are
// there for: a stretch of the tone lost or repeated, a silent gap, a wrong
// frequency. Each case builds a recording as the program might have made it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/e2e/tone.h"

namespace sonavell::e2e {
namespace {

struct Fault {
  const char* name;
  int rate;
  int bits;             // quantisation of the recording: 8, 16 or 0 for float
  double lostAt, lost;  // seconds of the tone missing from lostAt on (negative: repeated)
  double silentAt, silent;
  bool detected;
};

// The tone as played from its start, 4 s of it, with the fault applied.
std::vector<float> record(const ToneShape& shape, const Fault& f) {
  std::vector<float> out;
  const int frames = 4 * f.rate;
  double clock = 0;  // where in the tone this sample comes from
  for (int n = 0; n < frames; ++n) {
    const double t = double(n) / f.rate;
    if (f.lost != 0 && std::abs(t - f.lostAt) < 0.5 / f.rate) clock += f.lost;
    double v = (shape.fromAmplitude + shape.slope() * clock) *
               std::sin(2 * std::numbers::pi * shape.frequency * clock);
    if (t >= f.silentAt && t < f.silentAt + f.silent) v = 0;
    if (f.bits == 8) v = std::floor(v * 128) / 128;
    if (f.bits == 16) v = std::floor(v * 32768) / 32768;
    out.push_back(float(v));
    clock += 1.0 / f.rate;
  }
  return out;
}

TEST(ToneJudges, SeeLostRepeatedAndSilentStretchesAtEveryRateAndWidth) {
  const ToneShape shape;
  const Fault cases[] = {
      {"clean 8000 Hz 8-bit", 8000, 8, 0, 0, 0, 0, false},
      {"clean 22050 Hz 16-bit", 22050, 16, 0, 0, 0, 0, false},
      {"clean 48000 Hz float", 48000, 0, 0, 0, 0, 0, false},
      {"one block lost, 8-bit", 8000, 8, 2.0, 0.1, 0, 0, true},
      {"one block repeated, 8-bit", 8000, 8, 2.0, -0.1, 0, 0, true},
      {"one block repeated, 16-bit", 22050, 16, 1.3, -0.1, 0, 0, true},
      {"one block lost, float", 48000, 0, 3.1, 0.1, 0, 0, true},
  };
  for (const Fault& f : cases) {
    SCOPED_TRACE(f.name);
    const Envelope e = envelope(record(shape, f), f.rate);
    const double step = largestStep(e, 1, int(e.amplitude.size()) - 1, shape.slope());
    EXPECT_EQ(step > 0.05, f.detected) << "largest step " << step << " s";
  }
}

TEST(ToneJudges, SeeASilentGapAndMeasureTheFrequency) {
  const ToneShape shape;
  const Fault gap{"gap", 22050, 16, 0, 0, 1.5, 0.1, true};
  const std::vector<float> withGap = record(shape, gap);
  const Envelope e = envelope(withGap, gap.rate);
  EXPECT_FALSE(toneSpan(e, shape.fromAmplitude / 2).unbroken);

  for (int rate : {8000, 22050, 48000}) {
    const Fault clean{"clean", rate, 16, 0, 0, 0, 0, false};
    const std::vector<float> x = record(shape, clean);
    EXPECT_NEAR(dominantFrequency(x, rate), 1000.0, 1.0) << rate;
    const ToneSpan s = toneSpan(envelope(x, rate), shape.fromAmplitude / 2);
    EXPECT_TRUE(s.unbroken);
    EXPECT_NEAR(s.seconds(envelope(x, rate)), 4.0, 0.021);
  }
  std::vector<float> other(48000);
  for (size_t n = 0; n < other.size(); ++n)
    other[n] = float(0.5 * std::sin(2 * std::numbers::pi * 1250.0 * double(n) / 48000));
  EXPECT_NEAR(dominantFrequency(other, 48000), 1250.0, 1.0);
}

// Beside the take, the same tone is recorded by the sound server's own
// recorder: a break both share is the player's (it starved), one only the
// take has is the program's.
TEST(ToneJudges, TellABreakOfThePlayerFromABreakOfTheTake) {
  const ToneShape shape;
  // A starved player: 90 ms of silence, then the tone goes on where it stopped.
  const Fault clean{"clean", 48000, 16, 0, 0, 0, 0, false};
  const Fault starved{"starved", 48000, 16, 1.59, -0.09, 1.5, 0.09, false};
  const struct {
    const char* name;
    Fault take, reference;
    bool programBroke;
  } cases[] = {
      {"both clean", {"", 22050, 16, 0, 0, 0, 0, false}, clean, false},
      {"the take lost a block", {"", 22050, 16, 2.0, 0.1, 0, 0, false}, clean, true},
      {"the take repeated a block", {"", 8000, 8, 2.0, -0.1, 0, 0, false}, clean, true},
      {"the take has a silent gap", {"", 8000, 8, 0, 0, 2.5, 0.1, false}, clean, true},
      {"the player starved in both",
       {"", 22050, 16, 1.59, -0.09, 1.5, 0.09, false},
       starved,
       false},
      {"the player starved, and the take lost a block later",
       {"", 22050, 16, 3.0, 0.1, 0, 0, false},
       starved,
       true},
      {"the take lost a block where the player starved elsewhere",
       {"", 48000, 0, 2.8, 0.1, 0, 0, false},
       starved,
       true},
  };
  const auto breaksOf = [&](const Fault& f) {
    const Envelope e = envelope(record(shape, f), f.rate);
    return breaks(e, 1, int(e.amplitude.size()) - 1, shape.slope(), shape, 0.05,
                  shape.fromAmplitude / 2);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reference = breaksOf(c.reference);
    EXPECT_EQ(!unshared(breaksOf(c.take), reference, 0.3).empty(), c.programBroke);
  }
  // The reference does see the starved player, at the tone's time it stopped.
  const auto seen = breaksOf(starved);
  ASSERT_FALSE(seen.empty());
  for (double t : seen) EXPECT_NEAR(t, 1.5, 0.15);
}

}  // namespace
}  // namespace sonavell::e2e
