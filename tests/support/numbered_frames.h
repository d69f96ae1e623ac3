// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Stereo frames that say which frame they are, also after a band-limited
// rate converter has filtered them and interpolated between them.
//
// Frame f is a slow circle: left a·cos θ, right a·sin θ, with θ going once
// round every `finePeriod` frames and the radius a climbing slowly from 0.1
// to 0.9 over `coarsePeriod` frames and falling back over as many. The
// angle gives f within its turn to a small fraction of a frame: a
// linear-phase filter delays both channels alike and a gain error leaves the
// angle be. The radius says which turn, to far better than half of one (it
// never jumps, so no filter rings on it), and nearness to the frame heard
// before says whether it climbs or falls. Silence is radius 0. Where sound
// stops or starts, the filter takes its radius down or up over some dozens
// of frames: so a radius that puts a frame in another turn than the frame
// before is believed only once it has done so for `settleFrames` in a row
// (a real jump, such as a drop, is then read that much late).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace sonavell::testing {

class NumberedFrames {
 public:
  static constexpr double finePeriod = 4096;
  static constexpr double coarsePeriod = 262144;  // 2^18

  static void make(size_t frame, float* leftRight) {
    const double f = static_cast<double>(frame);
    const double theta = 2 * pi * std::fmod(f, finePeriod) / finePeriod;
    const double along = std::fmod(f, 2 * coarsePeriod);
    const double a =
        0.1 + 0.8 * (along < coarsePeriod ? along : 2 * coarsePeriod - along) / coarsePeriod;
    leftRight[0] = static_cast<float>(a * std::cos(theta));
    leftRight[1] = static_cast<float>(a * std::sin(theta));
  }

  // The frame that `leftRight` is, to a fraction; nothing for silence.
  // Frames are read in the order heard: each is told apart from its turns
  // by its radius, or by nearness to the one before.
  std::optional<double> read(const float* leftRight) {
    const double l = leftRight[0], r = leftRight[1];
    const double a = std::hypot(l, r);
    if (a < 0.05) return std::nullopt;
    double fine = std::atan2(r, l) / (2 * pi) * finePeriod;
    if (fine < 0) fine += finePeriod;
    const double climbed = std::clamp((a - 0.1) / 0.8, 0.0, 1.0) * coarsePeriod;
    // The climb or the fall of the radius nearest the frame before; the
    // first frame read is taken to be on the first climb.
    double coarse = climbed;
    if (last_) {
      const double cycle = 2 * coarsePeriod;
      const double base = cycle * std::floor(*last_ / cycle);
      double best = 1e300;
      for (double turn : {base - cycle, base, base + cycle})
        for (double at : {turn + climbed, turn + cycle - climbed})
          if (std::abs(at - *last_) < std::abs(best - *last_)) best = at;
      disagreed_ = std::abs(best - *last_) > finePeriod / 2 ? disagreed_ + 1 : 0;
      coarse = disagreed_ > 0 && disagreed_ < settleFrames ? *last_ : best;
    }
    const double frame = fine + finePeriod * std::round((coarse - fine) / finePeriod);
    last_ = frame;
    return frame;
  }

 private:
  static constexpr double pi = 3.14159265358979323846;
  static constexpr size_t settleFrames = 256;
  std::optional<double> last_;
  size_t disagreed_ = 0;
};

}  // namespace sonavell::testing
