// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/live_resampler.h"

#include <algorithm>

namespace sonavell::audio {

namespace {
// The frame before the one being played is the interpolation's left neighbour.
constexpr size_t behind = 1;
}  // namespace

LiveResampler::LiveResampler(size_t channels, double inputRate, double outputRate)
    : channels_(channels),
      nominalStep_(inputRate / outputRate),
      in_((chunkFrames + behind + ahead + 1) * channels) {}

void LiveResampler::clear() {
  frames_ = 0;
  at_ = 0;
  pos_ = 0;
  publishHeld();
}

void LiveResampler::compact() {
  // A step of more than a frame may have gone past what was read: those
  // frames are skipped as they come.
  const size_t from = std::min(at_ >= behind ? at_ - behind : 0, frames_);
  std::copy(in_.begin() + static_cast<long>(from * channels_),
            in_.begin() + static_cast<long>(frames_ * channels_), in_.begin());
  frames_ -= from;
  at_ -= from;
}

void LiveResampler::interpolate(float* out) const {
  const float* x1 = in_.data() + at_ * channels_;
  if (pos_ == 0.0) {
    std::copy(x1, x1 + channels_, out);
    return;
  }
  // The very first frame has no left neighbour: it stands for its own.
  const float* x0 = at_ >= behind ? x1 - channels_ : x1;
  const float* last = in_.data() + (frames_ - 1) * channels_;
  const float* x2 = std::min(x1 + channels_, last);
  const float* x3 = std::min(x1 + 2 * channels_, last);
  const auto t = static_cast<float>(pos_);
  for (size_t c = 0; c < channels_; ++c) {
    // Catmull-Rom: through x1 at t = 0 and x2 at t = 1, with the slopes of
    // its neighbours.
    const float a = x0[c], b = x1[c], d = x2[c], e = x3[c];
    out[c] =
        b + 0.5f * t *
                (d - a + t * (2.0f * a - 5.0f * b + 4.0f * d - e + t * (3.0f * (b - d) + e - a)));
  }
}

void LiveResampler::publishHeld() {
  const double held = static_cast<double>(frames_) - static_cast<double>(at_) - pos_;
  held_.store(std::max(held, 0.0), std::memory_order_relaxed);
}

}  // namespace sonavell::audio
