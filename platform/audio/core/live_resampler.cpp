// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/live_resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace sonavell::audio {

namespace {
// speexdsp's quality 3: images and aliases more than 80 dB down up to 0.45
// of the lower rate, flat to 0.01 dB up to 0.4 of it, with 48 taps (24
// input frames of look-ahead, half a millisecond at 44100 Hz), at about
// half the cost of quality 5, which is no better where it matters here
// and looks ahead 40 frames. bench/audio/resampler_bench.cpp gives the
// figures.
constexpr int quality = 3;
// The ratio is numerator / denominator. When it changes, the converter
// carries its phase over by multiplying it by the new denominator in 32
// bits, so the old and the new denominator times each other must fit in
// them: past that it refuses the ratio, keeps the old filter for the new
// step and reads past its tables. A denominator below 2^16 keeps every
// product in range, and steps the ratio by 1/65521 of itself or finer when
// it is above one, by 1/(65521 × ratio) below: 15-92 ppm of pitch, far
// below the 0.02 % anyone hears, and the drift controller's mean is kept
// by moving between neighbouring steps.
// The converter also reduces the fraction first, and scales its phase down
// to the reduced denominator: a denominator with factors (65535 is
// 3·5·17·257) lets some numerators share one and loses that much of the
// phase, and a ratio of exactly one (the numerator the denominator itself)
// loses all of it, a jump of up to a whole frame. A prime denominator
// shares a factor with no numerator short of itself, so only that one
// ratio is left to avoid once the phase is under way (follow()).
constexpr uint64_t ratioDen = 65521;
}  // namespace

LiveResampler::LiveResampler(size_t channels, double inputRate, double outputRate)
    : channels_(channels),
      inputRate_(static_cast<uint32_t>(std::lround(inputRate))),
      outputRate_(static_cast<uint32_t>(std::lround(outputRate))),
      den_(ratioDen),
      in_(chunkFrames * channels),
      silence_(chunkFrames * channels, 0.0f),
      scratch_(chunkFrames * channels) {
  int error = 0;
  state_ = speex_resampler_init(static_cast<spx_uint32_t>(channels_), inputRate_, outputRate_,
                                quality, &error);
  if (state_ == nullptr) throw std::bad_alloc();
  // The filter grows with the ratio, and its tables with it: made at the
  // largest they can be now, every later ratio fits in them, and setting
  // one on the output thread allocates nothing.
  const auto most = static_cast<uint64_t>(std::ceil(static_cast<double>(den_) * inputRate_ /
                                                    outputRate_ * (1.0 + 2 * mostCorrection)));
  speex_resampler_set_rate_frac(state_, static_cast<spx_uint32_t>(most),
                                static_cast<spx_uint32_t>(den_), inputRate_, outputRate_);
  // The filter's longest span, in input frames either side of a frame.
  primeFrames_ = std::min(static_cast<size_t>(speex_resampler_get_input_latency(state_)) + 1,
                          chunkFrames);
  copied_.resize(primeFrames_ * channels_);
  follow(0.0);
  filterDelay_ = static_cast<size_t>(speex_resampler_get_input_latency(state_));
  clear();
}

LiveResampler::~LiveResampler() { speex_resampler_destroy(state_); }

void LiveResampler::follow(double correction) {
  const double c = std::clamp(correction, -mostCorrection, mostCorrection);
  auto num = static_cast<uint64_t>(
      std::llround(static_cast<double>(den_) * inputRate_ / outputRate_ * (1.0 + c)));
  // Back to a ratio of one from another, the phase would be rounded to a
  // whole frame: the nearest step on the side it comes from instead.
  if (num == den_ && num_ != den_ && num_ != 0) num = num_ > den_ ? den_ + 1 : den_ - 1;
  if (num == num_) return;
  num_ = num;
  speex_resampler_set_rate_frac(state_, static_cast<spx_uint32_t>(num_),
                                static_cast<spx_uint32_t>(den_), inputRate_, outputRate_);
}

size_t LiveResampler::convert(float* out, size_t frames) {
  auto inLength = static_cast<spx_uint32_t>(frames_ - at_);
  auto outLength = static_cast<spx_uint32_t>(frames);
  speex_resampler_process_interleaved_float(state_, in_.data() + at_ * channels_, &inLength, out,
                                            &outLength);
  at_ += inLength;
  return keep(out, outLength);
}

size_t LiveResampler::keep(float* out, size_t made) {
  if (discard_ > 0) {
    const size_t gone = std::min(discard_, made);
    std::copy(out + gone * channels_, out + made * channels_, out);
    discard_ -= gone;
    made -= gone;
    if (discard_ == 0) follow(correction());
  }
  played_ += static_cast<double>(made) * static_cast<double>(num_) / static_cast<double>(den_);
  return made;
}

size_t LiveResampler::copy(float* out, size_t frames) {
  const size_t n = std::min(frames, frames_ - at_);
  const float* from = in_.data() + at_ * channels_;
  std::copy(from, from + n * channels_, out);
  // Keep the last primeFrames_ frames copied.
  const size_t keep = std::min(n, primeFrames_);
  const size_t stay = std::min(copiedFrames_, primeFrames_ - keep);
  std::copy(copied_.begin() + static_cast<long>((copiedFrames_ - stay) * channels_),
            copied_.begin() + static_cast<long>(copiedFrames_ * channels_), copied_.begin());
  std::copy(from + (n - keep) * channels_, from + n * channels_,
            copied_.begin() + static_cast<long>(stay * channels_));
  copiedFrames_ = stay + keep;
  at_ += n;
  played_ += static_cast<double>(n);
  return n;
}

void LiveResampler::startFilter() {
  copying_ = false;
  // Primed at exactly the nominal ratio, so that the frame after the ones
  // primed with comes out exactly where the copy left off (at any other the
  // frames' positions would have slipped by a fraction over the priming,
  // which is heard as a click); the correction follows from there on.
  num_ = den_;
  speex_resampler_set_rate_frac(state_, static_cast<spx_uint32_t>(num_),
                                static_cast<spx_uint32_t>(den_), inputRate_, outputRate_);
  speex_resampler_reset_mem(state_);
  speex_resampler_skip_zeros(state_);
  // The frames copied last go in first, so the filter has real sound on
  // both sides of the next frame; what it makes of them was heard already.
  discard_ = copiedFrames_;
  auto inLength = static_cast<spx_uint32_t>(copiedFrames_);
  auto outLength = static_cast<spx_uint32_t>(discard_);
  speex_resampler_process_interleaved_float(state_, copied_.data(), &inLength, scratch_.data(),
                                            &outLength);
  discard_ -= outLength;
}

size_t LiveResampler::drain(float* out, size_t frames) {
  size_t made = 0;
  while (made < frames && (played_ < taken_ || discard_ > 0)) {
    const double step = static_cast<double>(num_) / static_cast<double>(den_);
    auto inLength = static_cast<spx_uint32_t>(chunkFrames);
    // What still carries the input's frames, and what is thrown away first.
    const auto left = static_cast<size_t>(std::ceil(std::max(taken_ - played_, 0.0) / step)) +
                      discard_;
    auto outLength = static_cast<spx_uint32_t>(std::min(frames - made, left));
    speex_resampler_process_interleaved_float(state_, silence_.data(), &inLength,
                                              out + made * channels_, &outLength);
    if (outLength == 0) break;
    made += keep(out + made * channels_, outLength);
  }
  if (played_ >= taken_ && discard_ == 0) clear();
  return made;
}

void LiveResampler::clear() {
  speex_resampler_reset_mem(state_);
  // The output starts with the first frame given, not with the filter's
  // run-up over the silence before it.
  speex_resampler_skip_zeros(state_);
  frames_ = 0;
  at_ = 0;
  taken_ = 0;
  played_ = 0;
  copying_ = inputRate_ == outputRate_;
  copiedFrames_ = 0;
  discard_ = 0;
  publishHeld();
}

void LiveResampler::publishHeld() {
  held_.store(std::max(taken_ - played_, 0.0), std::memory_order_relaxed);
}

}  // namespace sonavell::audio
