// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a listener hears of a live monitor, judged from the frames it
// heard: each heard frame says which captured frame it is
// (numbered_frames.h), and the caller says when that frame was captured,
// on the same clock as the time it was heard. Then:
// - the delay is when a frame is heard less when it was captured; its
//   median over every `windowSeconds` from `steadyFrom` on should hold;
// - the pitch of a stretch heard is how much captured time went by in it,
//   over every second from `pitchFrom` on and over every 100 ms from
//   `steadyFrom` on;
// - a frame further on than the one before by more than two is a drop, one
//   further back a repeat, and a frame of no sound after the first one heard
//   is silence.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sonavell::testing {

class MonitorJudge {
 public:
  MonitorJudge(double heardRate, double windowSeconds, double steadyFrom, double pitchFrom)
      : heardRate_(heardRate), window_(windowSeconds), steadyFrom_(steadyFrom),
        pitchFrom_(pitchFrom) {}

  // The frame heard at `heardAt` (seconds since the listening began) is
  // captured frame `frame`, captured at `capturedAt`; a frame < 0 is silence.
  void heard(double heardAt, double frame, double capturedAt) {
    if (frame < 0) {
      if (started_) {
        ++silentFrames;
        fault(heardAt);
      }
      last_ = -1;
      second_.from = tenth_.from = -1;
      return;
    }
    if (!started_) startedAt_ = heardAt;
    started_ = true;
    if (last_ >= 0) {
      if (frame > last_ + 2) {
        ++dropped;
        fault(heardAt);
        second_.from = tenth_.from = -1;
      } else if (frame < last_ - 0.5) {
        ++wentBack;
        fault(heardAt);
      }
    }
    last_ = frame;
    const double since = heardAt - startedAt_;
    heardSeconds = since;
    if (since >= steadyFrom_ && ++sinceDelay_ >= 256) {
      sinceDelay_ = 0;
      delays_.push_back((heardAt - capturedAt) * 1000);
      if (static_cast<double>(delays_.size()) * 256 >= window_ * heardRate_) {
        std::nth_element(delays_.begin(), delays_.begin() + static_cast<long>(delays_.size() / 2),
                         delays_.end());
        medians.push_back(delays_[delays_.size() / 2]);
        delays_.clear();
      }
    }
    judge(second_, heardRate_, since >= pitchFrom_, capturedAt, worstSecondPitch, worstSecondAt,
          since);
    judge(tenth_, heardRate_ / 10, since >= steadyFrom_, capturedAt, worstTenthPitch,
          worstTenthAt, since);
  }

  double mediansBand() const {
    if (medians.empty()) return 0;
    const auto [low, high] = std::minmax_element(medians.begin(), medians.end());
    return *high - *low;
  }
  uint64_t faults() const { return silentFrames + dropped + wentBack; }

  std::string describe() const {
    std::string s = std::to_string(window_) + " s medians of the delay (ms):";
    for (double m : medians) s += " " + std::to_string(m);
    s += "; worst pitch over a second " + std::to_string(worstSecondPitch * 100) + " % at " +
         std::to_string(worstSecondAt) + " s, over 100 ms " +
         std::to_string(worstTenthPitch * 100) + " % at " + std::to_string(worstTenthAt) +
         " s; silent frames " + std::to_string(silentFrames) + ", drops " +
         std::to_string(dropped) + ", repeats " + std::to_string(wentBack) + ", first fault at " +
         std::to_string(firstFaultAt) + " s; heard " + std::to_string(heardSeconds) + " s";
    return s;
  }

  std::vector<double> medians;
  double worstSecondPitch = 0, worstTenthPitch = 0, worstSecondAt = 0, worstTenthAt = 0;
  uint64_t silentFrames = 0, dropped = 0, wentBack = 0;
  double firstFaultAt = -1;  // seconds since the first frame heard
  double heardSeconds = 0;

 private:
  struct Stretch {
    double from = -1;  // when the first frame of the stretch was captured
    size_t frames = 0;
  };

  void fault(double heardAt) {
    if (firstFaultAt < 0) firstFaultAt = heardAt - startedAt_;
  }

  void judge(Stretch& s, double frames, bool judged, double capturedAt, double& worst,
             double& worstAt, double since) {
    if (s.from < 0) {
      s.from = capturedAt;
      s.frames = 0;
      return;
    }
    if (static_cast<double>(++s.frames) < frames) return;
    const double off = (capturedAt - s.from) / (frames / heardRate_) - 1;
    if (judged && std::abs(off) > std::abs(worst)) {
      worst = off;
      worstAt = since;
    }
    s.from = capturedAt;
    s.frames = 0;
  }

  double heardRate_, window_, steadyFrom_, pitchFrom_;
  bool started_ = false;
  double startedAt_ = 0, last_ = -1;
  size_t sinceDelay_ = 0;
  std::vector<double> delays_;
  Stretch second_, tenth_;
};

}  // namespace sonavell::testing
