// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor's rate converter beside the plain cubic interpolation it
// replaced (the baseline, kept here as it was), and beside libsamplerate's
// two fastest sinc converters where that library is at hand: for each rate
// pair, the time to convert a second of stereo sound (CPU), and as counters
//   worst_dbc     the strongest image or alias of a tone anywhere from 0.02
//                 to 0.45 of the lower rate, against the tone (dB)
//   flat_db       the largest departure of a tone's level up to 0.4 of the
//                 lower rate (dB)
//   delay_frames  input frames the converter holds back (its look-ahead)
// The time is that of a second of sound: 1 ms is 0.1 % of a core. Beside
// ours (speexdsp at quality 3) the same library at quality 5, its desktop
// setting.
#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/core/live_resampler.h"

#include <speex/speex_resampler.h>

#ifdef SONAVELL_BENCH_SAMPLERATE
#include <samplerate.h>
#endif

namespace {

using sonavell::audio::LiveResampler;

constexpr double pi = 3.14159265358979323846;
constexpr size_t fftFrames = 16384;

// One converter as the benchmark drives it: `run` fills `frames` stereo
// output frames, taking input from `read` as it needs.
using Read = std::function<size_t(float*, size_t)>;
struct Converter {
  virtual ~Converter() = default;
  virtual size_t run(float* out, size_t frames, const Read& read) = 0;
  virtual double delayFrames() const = 0;
};

// The cubic (Catmull-Rom) interpolation between the four frames around each
// output frame, with no filter, as the monitor used to convert.
class Cubic final : public Converter {
 public:
  Cubic(double in, double out) : step_(in / out), in_(2 * 4096) {}
  size_t run(float* out, size_t frames, const Read& read) override {
    size_t made = 0;
    while (made < frames) {
      if (at_ + 2 >= frames_) {
        const size_t from = at_ >= 1 ? at_ - 1 : 0;
        std::copy(in_.begin() + static_cast<long>(2 * from),
                  in_.begin() + static_cast<long>(2 * frames_), in_.begin());
        frames_ -= from;
        at_ -= from;
        const size_t n = read(in_.data() + 2 * frames_, 256);
        frames_ += n;
        if (n == 0) break;
        continue;
      }
      const float* x1 = in_.data() + 2 * at_;
      const float* x0 = at_ >= 1 ? x1 - 2 : x1;
      const float* x2 = x1 + 2;
      const float* x3 = x1 + 4;
      const auto t = static_cast<float>(pos_);
      for (size_t c = 0; c < 2; ++c) {
        const float a = x0[c], b = x1[c], d = x2[c], e = x3[c];
        out[2 * made + c] =
            b + 0.5f * t *
                    (d - a + t * (2.0f * a - 5.0f * b + 4.0f * d - e + t * (3.0f * (b - d) + e - a)));
      }
      ++made;
      pos_ += step_;
      const auto whole = static_cast<size_t>(pos_);
      at_ += whole;
      pos_ -= static_cast<double>(whole);
    }
    return made;
  }
  double delayFrames() const override { return 2; }

 private:
  const double step_;
  std::vector<float> in_;
  size_t frames_ = 0, at_ = 0;
  double pos_ = 0;
};

class Ours final : public Converter {
 public:
  Ours(double in, double out) : r_(2, in, out) { r_.setCorrection(0.0); }
  size_t run(float* out, size_t frames, const Read& read) override {
    return r_.run(out, frames, read);
  }
  double delayFrames() const override { return static_cast<double>(r_.filterDelayFrames()); }

 private:
  LiveResampler r_;
};

// speexdsp at another quality, at a fixed ratio.
class Speex final : public Converter {
 public:
  Speex(double in, double out, int quality) : in_(2 * 256) {
    int error = 0;
    state_ = speex_resampler_init(2, static_cast<spx_uint32_t>(in), static_cast<spx_uint32_t>(out),
                                  quality, &error);
    speex_resampler_skip_zeros(state_);
  }
  ~Speex() override { speex_resampler_destroy(state_); }
  size_t run(float* out, size_t frames, const Read& read) override {
    size_t made = 0;
    while (made < frames) {
      if (at_ >= frames_) {
        frames_ = read(in_.data(), 256);
        at_ = 0;
        if (frames_ == 0) break;
      }
      auto inLength = static_cast<spx_uint32_t>(frames_ - at_);
      auto outLength = static_cast<spx_uint32_t>(frames - made);
      speex_resampler_process_interleaved_float(state_, in_.data() + 2 * at_, &inLength,
                                                out + 2 * made, &outLength);
      at_ += inLength;
      made += outLength;
    }
    return made;
  }
  double delayFrames() const override { return speex_resampler_get_input_latency(state_); }

 private:
  SpeexResamplerState* state_ = nullptr;
  std::vector<float> in_;
  size_t frames_ = 0, at_ = 0;
};

#ifdef SONAVELL_BENCH_SAMPLERATE
class Samplerate final : public Converter {
 public:
  Samplerate(double in, double out, int type) : ratio_(out / in), type_(type), in_(2 * 256) {
    int error = 0;
    state_ = src_new(type, 2, &error);
  }
  ~Samplerate() override { src_delete(state_); }
  size_t run(float* out, size_t frames, const Read& read) override {
    size_t made = 0;
    while (made < frames) {
      if (at_ >= frames_) {
        frames_ = read(in_.data(), 256);
        at_ = 0;
        if (frames_ == 0) break;
      }
      SRC_DATA d{};
      d.data_in = in_.data() + 2 * at_;
      d.input_frames = static_cast<long>(frames_ - at_);
      d.data_out = out + 2 * made;
      d.output_frames = static_cast<long>(frames - made);
      d.src_ratio = ratio_;
      src_process(state_, &d);
      at_ += static_cast<size_t>(d.input_frames_used);
      made += static_cast<size_t>(d.output_frames_gen);
    }
    return made;
  }
  // Its filter's half length in zero crossings, as the library's tables
  // give it (fastest: 2464 / 128 coefficients; medium: 22438 / 128).
  double delayFrames() const override {
    return (type_ == SRC_SINC_FASTEST ? 2464.0 : 22438.0) / 128.0 / std::min(ratio_, 1.0);
  }

 private:
  const double ratio_;
  const int type_;
  SRC_STATE* state_ = nullptr;
  std::vector<float> in_;
  size_t frames_ = 0, at_ = 0;
};
#endif

enum Kind { cubic, ours, srcFastest, srcMedium, speex5 };

std::unique_ptr<Converter> make(Kind kind, double in, double out) {
  switch (kind) {
    case cubic:
      return std::make_unique<Cubic>(in, out);
    case ours:
      return std::make_unique<Ours>(in, out);
#ifdef SONAVELL_BENCH_SAMPLERATE
    case srcFastest:
      return std::make_unique<Samplerate>(in, out, SRC_SINC_FASTEST);
    case srcMedium:
      return std::make_unique<Samplerate>(in, out, SRC_SINC_MEDIUM_QUALITY);
#endif
    case speex5:
      return std::make_unique<Speex>(in, out, 5);
    default:
      return nullptr;
  }
}

// A tone through a new converter: its level (dB against the input's) and
// the strongest other component (dBc).
std::pair<double, double> tone(Kind kind, double in, double out, double share) {
  auto conv = make(kind, in, out);
  const double f = share * std::min(in, out);
  size_t at = 0;
  const Read read = [&](float* to, size_t n) {
    for (size_t i = 0; i < n; ++i)
      to[2 * i] = to[2 * i + 1] =
          static_cast<float>(0.5 * std::sin(2 * pi * f * static_cast<double>(at + i) / in));
    at += n;
    return n;
  };
  std::vector<float> y(2 * (4096 + fftFrames));
  conv->run(y.data(), 4096 + fftFrames, read);
  double s = 0, c = 0;
  std::vector<float> w(fftFrames);
  for (size_t i = 0; i < fftFrames; ++i) {
    const double x = y[2 * (4096 + i)];
    const double ph = 2 * pi * f * static_cast<double>(i) / out;
    s += x * std::sin(ph);
    c += x * std::cos(ph);
    const double t = 2 * pi * static_cast<double>(i) / (fftFrames - 1);
    w[i] = static_cast<float>(x * (0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) -
                                   0.01168 * std::cos(3 * t)));
  }
  kiss_fftr_cfg cfg = kiss_fftr_alloc(fftFrames, 0, nullptr, nullptr);
  std::vector<kiss_fft_cpx> bins(fftFrames / 2 + 1);
  kiss_fftr(cfg, w.data(), bins.data());
  kiss_fftr_free(cfg);
  const auto toneBin = static_cast<long>(std::lround(f / (out / fftFrames)));
  double tonePower = 0, worst = 1e-30;
  for (long b = 1; b < static_cast<long>(bins.size()); ++b) {
    const double p = bins[b].r * bins[b].r + bins[b].i * bins[b].i;
    if (std::abs(b - toneBin) <= 6)
      tonePower = std::max(tonePower, p);
    else
      worst = std::max(worst, p);
  }
  return {20 * std::log10(2 * std::hypot(s, c) / fftFrames / 0.5),
          10 * std::log10(worst / tonePower)};
}

// Arguments: the converter (0 cubic, 1 ours, 2 and 3 libsamplerate's
// fastest and medium sinc, 4 speexdsp at quality 5), the input rate, the
// output rate.
void BM_Resampler(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto in = static_cast<double>(state.range(1));
  const auto out = static_cast<double>(state.range(2));
  auto conv = make(kind, in, out);
  if (!conv) {
    state.SkipWithError("libsamplerate is not at hand");
    return;
  }
  std::vector<float> source(2 * 256);
  for (size_t i = 0; i < 256; ++i)
    source[2 * i] = source[2 * i + 1] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  const Read read = [&](float* to, size_t n) {
    std::copy(source.begin(), source.begin() + static_cast<long>(2 * n), to);
    return n;
  };
  const auto second = static_cast<size_t>(out);
  std::vector<float> y(2 * 1024);
  for (auto _ : state) {
    for (size_t done = 0; done < second; done += 1024) conv->run(y.data(), 1024, read);
    benchmark::DoNotOptimize(y.data());
  }
  double worst = -300, flat = 0;
  for (double share : {0.02, 0.1, 0.2, 0.3, 0.4, 0.45}) {
    const auto [gain, dbc] = tone(kind, in, out, share);
    worst = std::max(worst, dbc);
    if (share <= 0.4) flat = std::max(flat, std::abs(gain));
  }
  state.counters["worst_dbc"] = worst;
  state.counters["flat_db"] = flat;
  state.counters["delay_frames"] = conv->delayFrames();
  state.counters["delay_ms"] = 1000.0 * conv->delayFrames() / in;
}

void pairs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "in", "out"});
  for (long kind : {0, 1, 4, 2, 3})
    for (const auto& [in, out] : {std::pair{22050L, 48000L}, std::pair{8000L, 48000L},
                                  std::pair{44100L, 48000L}, std::pair{48000L, 44100L},
                                  std::pair{48000L, 48000L}})
      b->Args({kind, in, out});
}
BENCHMARK(BM_Resampler)->Apply(pairs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
