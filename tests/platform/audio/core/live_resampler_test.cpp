// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor's rate converter on pure tones, at every rate a user can
// pick into the two rates an output usually runs at: a tone comes out as
// that tone alone, at its own level. Judged by FFT: everything that is not
// the tone (images of it above the input's band, aliases folded back from
// above the output's) at least 70 dB below it, up to 0.45 of the lower
// rate; its level within 0.1 dB of the input's up to 0.4.
#include <gtest/gtest.h>
#include <kiss_fftr.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "platform/audio/core/live_resampler.h"
#include "tests/support/numbered_frames.h"

namespace sonavell::audio {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr size_t fftFrames = 16384;

struct Tone {
  double inputRate, outputRate, share, correction;
  // Output frames played at `correction` before it turns to `then`.
  size_t turnAfter = 0;
  double then = 0;
  // Bins either side of the tone that are its own: its window's main lobe,
  // and the skirt of a change of pitch within the window.
  long ownBins = 6;
};

// The tone's level through the converter (dB against the input's), and the
// strongest other component (dB against the tone).
struct Heard {
  double gainDb, worstDbc, worstAt;
};

Heard convert(const Tone& tone) {
  const double lower = std::min(tone.inputRate, tone.outputRate);
  const double f = tone.share * lower;
  const double amplitude = 0.5;
  const size_t inputFrames = static_cast<size_t>(tone.inputRate);  // a second
  std::vector<float> input(inputFrames * 2);
  for (size_t i = 0; i < inputFrames; ++i)
    input[2 * i] = input[2 * i + 1] =
        static_cast<float>(amplitude * std::sin(2 * pi * f * static_cast<double>(i) / tone.inputRate));
  LiveResampler resampler(2, tone.inputRate, tone.outputRate);
  resampler.setCorrection(tone.correction);
  size_t at = 0;
  std::vector<float> output(static_cast<size_t>(tone.outputRate) * 2);
  const auto read = [&](float* in, size_t n) {
    const size_t given = std::min(n, inputFrames - at);
    std::copy(input.begin() + static_cast<long>(at * 2),
              input.begin() + static_cast<long>((at + given) * 2), in);
    at += given;
    return given;
  };
  size_t made = 0;
  if (tone.turnAfter > 0) {
    made = resampler.run(output.data(), tone.turnAfter, read);
    resampler.setCorrection(tone.then);
  }
  made += resampler.run(output.data() + made * 2, output.size() / 2 - made, read);
  // Past the start, where the filter has the tone on both sides.
  const size_t from = 2048;
  EXPECT_GE(made, from + fftFrames);
  const double heardF = f * (1 + tone.correction);
  // The level by a least-squares fit at the tone's frequency, and the
  // spectrum through a Blackman-Harris window (sidelobes 92 dB down).
  double s = 0, c = 0;
  std::vector<float> windowed(fftFrames);
  for (size_t i = 0; i < fftFrames; ++i) {
    const double x = output[2 * (from + i)];
    const double phase = 2 * pi * heardF * static_cast<double>(i) / tone.outputRate;
    s += x * std::sin(phase);
    c += x * std::cos(phase);
    const double t = 2 * pi * static_cast<double>(i) / (fftFrames - 1);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) -
                     0.01168 * std::cos(3 * t);
    windowed[i] = static_cast<float>(x * w);
  }
  const double level = 2 * std::hypot(s, c) / fftFrames;
  kiss_fftr_cfg cfg = kiss_fftr_alloc(fftFrames, 0, nullptr, nullptr);
  std::vector<kiss_fft_cpx> bins(fftFrames / 2 + 1);
  kiss_fftr(cfg, windowed.data(), bins.data());
  kiss_fftr_free(cfg);
  const double binHz = tone.outputRate / fftFrames;
  const auto toneBin = static_cast<long>(std::lround(heardF / binHz));
  double tonePower = 0, worst = 0, worstAt = 0;
  for (long b = 1; b < static_cast<long>(bins.size()); ++b) {
    const double p = bins[b].r * bins[b].r + bins[b].i * bins[b].i;
    if (std::abs(b - toneBin) <= tone.ownBins) {
      tonePower = std::max(tonePower, p);
    } else if (p > worst) {
      worst = p;
      worstAt = static_cast<double>(b) * binHz;
    }
  }
  return {20 * std::log10(level / amplitude), 10 * std::log10(worst / tonePower), worstAt};
}

using Case = std::tuple<double, double, double>;  // input rate, output rate, share

class LiveResamplerTones : public ::testing::TestWithParam<Case> {};

TEST_P(LiveResamplerTones, AToneComesOutAloneAtItsLevel) {
  const auto [in, out, share] = GetParam();
  for (const double correction : {0.0, 0.001, -0.001}) {
    const Heard heard = convert({in, out, share, correction});
    EXPECT_LE(heard.worstDbc, -70.0) << "at " << heard.worstAt << " Hz, correction " << correction;
    if (share <= 0.4) {
      EXPECT_NEAR(heard.gainDb, 0.0, 0.1) << "correction " << correction;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, LiveResamplerTones,
    ::testing::Combine(::testing::Values(22050.0, 8000.0, 12000.0, 32000.0, 44100.0, 48000.0),
                       ::testing::Values(48000.0, 44100.0),
                       ::testing::Values(0.02, 0.1, 0.25, 0.4, 0.45)),
    [](const auto& info) {
      return std::to_string(static_cast<int>(std::get<0>(info.param))) + "To" +
             std::to_string(static_cast<int>(std::get<1>(info.param))) + "At" +
             std::to_string(static_cast<int>(std::get<2>(info.param) * 100)) + "Percent";
    });

// A correction that changes is heard as the change of pitch it is, and as
// nothing else: no click, no frame lost or repeated (each shows as sound
// spread over the spectrum), also where it turns from faster to slower at
// equal rates, where the filter changes its length.
TEST(LiveResampler, TakesUpAChangeOfCorrectionUnheard) {
  for (const double rate : {48000.0, 44100.0, 22050.0}) {
    for (const double share : {0.02, 0.1, 0.4}) {
      // Changes small enough that the change of pitch itself stays within
      // the tone's bins.
      for (const auto& [from, to] : {std::pair{0.0, 0.00005}, std::pair{0.00005, -0.00005}}) {
        const Heard heard = convert({rate, 48000.0, share, from, 8192, to, 40});
        EXPECT_LE(heard.worstDbc, -70.0)
            << rate << " Hz at " << share << " from " << from << " to " << to << ": "
            << heard.worstAt << " Hz";
      }
    }
  }
}

// A correction that wanders about none, as a drift controller's does
// against a clock that keeps time: every step of the ratio keeps the
// converter's phase, so no frame moves by more than its own step, also
// where the ratio comes back to one (a converter that rounds its phase to
// a whole frame there jumps by up to a frame, a click on any tone).
TEST(LiveResampler, KeepsItsPhaseThroughEveryStepOfTheRatio) {
  for (const double inputRate : {48000.0, 44100.0, 22050.0}) {
    LiveResampler resampler(2, inputRate, 48000);
    // Frames that say which they are by their angle, which the filter's
    // gain (a little different either side of a ratio of one) leaves be.
    size_t at = 0;
    const auto read = [&](float* to, size_t n) {
      for (size_t i = 0; i < n; ++i) testing::NumberedFrames::make(at + i, to + 2 * i);
      at += n;
      return n;
    };
    const double corrections[] = {0.0001, 0.00003, 0.0, -0.00003, 0.0,  0.00001, -0.00001,
                                  0.0,    0.0001,  0.0, -0.0001,  0.00002, 0.0, 0.00004};
    std::vector<float> out;
    for (const double c : corrections) {
      resampler.setCorrection(c);
      std::vector<float> part(2 * 1500);
      ASSERT_EQ(resampler.run(part.data(), 1500, read), 1500u);
      out.insert(out.end(), part.begin(), part.end());
    }
    const double step = inputRate / 48000;
    testing::NumberedFrames reader;
    std::vector<double> heard;
    for (size_t i = 0; i < out.size(); i += 2) heard.push_back(reader.read(&out[i]).value_or(-1));
    // Past the filter's start, where it has sound on both sides.
    for (size_t i = 100; i < heard.size(); ++i)
      ASSERT_NEAR(heard[i] - heard[i - 1], step, 0.005)
          << inputRate << " Hz: output frame " << i << " of " << heard.size();
  }
}

// A stream never corrected (fed from no capture) is copied exactly at equal
// rates; the first correction hands it over to the filter with no frame
// lost or repeated.
TEST(LiveResampler, CopiesAtEqualRatesUntilCorrected) {
  LiveResampler resampler(2, 48000, 48000);
  constexpr size_t frames = 8000;
  std::vector<float> in(2 * frames), out(2 * frames);
  // A slow ramp: what the filter makes of it is the ramp again, to within
  // a small fraction of a frame.
  for (size_t i = 0; i < frames; ++i) in[2 * i] = in[2 * i + 1] = static_cast<float>(i) / frames;
  size_t at = 0;
  const auto read = [&](float* to, size_t n) {
    const size_t k = std::min(n, frames - at);
    std::copy(in.begin() + static_cast<long>(2 * at), in.begin() + static_cast<long>(2 * (at + k)),
              to);
    at += k;
    return k;
  };
  ASSERT_EQ(resampler.run(out.data(), 1000, read), 1000u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2000, in.begin())) << "not copied exactly";
  resampler.setCorrection(0.0);
  ASSERT_EQ(resampler.run(out.data() + 2000, 1000, read), 1000u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4000, in.begin()))
      << "not copied exactly with no correction";
  resampler.setCorrection(0.00005);
  const size_t more = resampler.run(out.data() + 4000, 2000, read);
  ASSERT_EQ(more, 2000u);
  for (size_t i = 2000; i < 4000; ++i)
    ASSERT_NEAR(out[2 * i] * frames, 2000.0 + static_cast<double>(i - 2000) * 1.00005, 0.1)
        << "frame " << i;
}

// The frames it holds are counted: what went in and has not been heard is
// what the filter looks ahead over, and a dry input plays all of it out.
TEST(LiveResampler, CountsWhatItHoldsAndPlaysItOutWhenTheInputRunsDry) {
  LiveResampler resampler(2, 22050, 48000);
  std::vector<float> ones(2 * 1000, 0.5f), out(2 * 4096);
  size_t given = 0;
  const auto read = [&](float* in, size_t n) {
    const size_t k = std::min(n, size_t{1000} - given);
    std::copy(ones.begin(), ones.begin() + static_cast<long>(2 * k), in);
    given += k;
    return k;
  };
  const size_t made = resampler.run(out.data(), 1000, read);
  EXPECT_EQ(made, 1000u);
  // At least the filter's look-ahead, at most that and one read's worth.
  EXPECT_GE(resampler.heldFrames(), static_cast<double>(resampler.filterDelayFrames()) - 1.0);
  EXPECT_LE(resampler.heldFrames(), static_cast<double>(resampler.filterDelayFrames()) + 256.0);
  const size_t rest = resampler.run(out.data(), 4096, read);
  EXPECT_NEAR(static_cast<double>(1000 + rest) * 22050 / 48000, 1000.0, 2.0)
      << "the input's last frames were not all played";
  EXPECT_EQ(resampler.heldFrames(), 0.0);
}

}  // namespace
}  // namespace sonavell::audio
