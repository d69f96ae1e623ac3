// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/live_fill.h"

#include <algorithm>
#include <cmath>

namespace sonavell::audio {

namespace {
// What the capture side's timing may wander by without the output running
// dry: the same for a tap's pieces as for whole blocks. Every millisecond of
// it is heard as delay. On top of it comes half an output period, as a look
// may find the queue up to a period low and the drift is taken up only once
// the low point has left its band: a fixed 8 ms held a 21 ms period against
// a clock 0.5 % slow, and cost 7 ms of echo at 5 ms periods, where 4 ms
// beyond half a period serve.
constexpr size_t targetMs = 2;
// Beyond what one look may be off by (an output period).
constexpr size_t marginMs = 20;
// The drift is the slope of a straight line fitted to the queue (with what
// the correction took added back) over this much audio: a look is off by up
// to an output period, and the looks of blocks and periods of different
// lengths beat, but a line over seconds of them hardly moves. It is judged
// anew every judgeSeconds, once the looks span fewestSeconds.
constexpr double fitSeconds = 8.0;
constexpr double fewestSeconds = 1.0;
constexpr size_t fewestFitted = 20;
constexpr double judgeSeconds = 0.5;
// The queue's low point may wander this far from the target without any
// correction. A single look is off by up to an output period, so the low
// point is the lowest look of the last lowSpanMs, and of at least four:
// blocks much shorter than that (a live tap's pieces of 20 ms, close to an
// output period) meet the output's periods in a slow beat, over which the
// looks' error sweeps the whole period.
constexpr size_t lowSpanMs = 400;
constexpr size_t fewestLooks = 4;
constexpr double bandSeconds = 0.003;
// Beyond the band, the queue is brought back by this much correction per
// second it is off, and by no more than mostNudge: a pitch nobody hears move.
constexpr double nudgeRate = 0.1;
constexpr double mostNudge = 0.001;
// A drift is taken up only where the looks show it this many times over
// their own error, and where it is at least leastDrift.
constexpr double sureSlopes = 4.0;
constexpr double leastDrift = 0.0001;
constexpr double laterShare = 0.25;
// No capture clock is off by more than this.
constexpr double mostDrift = 0.01;
// The correction in effect glides, by at most this much a second, and
// within fineGlideWithin of its aim (every change but the first learning)
// by fineGlidePerSecond.
constexpr double glidePerSecond = 0.01;
constexpr double fineGlideWithin = 0.001;
constexpr double fineGlidePerSecond = 0.002;
}  // namespace

LiveFill::LiveFill(size_t rate, size_t outputPeriodFrames, size_t converterDelayFrames)
    : rate_(rate),
      target_(rate * targetMs / 1000 + outputPeriodFrames / 2 + converterDelayFrames),
      period_(outputPeriodFrames),
      margin_(outputPeriodFrames + rate * marginMs / 1000) {}

void LiveFill::forgetJudgement() {
  // A refill or a drop moved the queue by itself: the looks before it say
  // nothing of the clocks any more.
  looksSeen_ = 0;
  beyond_ = 0;
}

void LiveFill::learnAfresh() {
  forgetJudgement();
  drift_ = 0;
  learned_ = false;
  correction_ = 0;
  now_ = 0;
  tookFrames_ = 0;
  sinceJudged_ = 0;
}

void LiveFill::judge(size_t queued, double seconds, size_t blockFrames) {
  now_ += seconds;
  tookFrames_ += correction_ * seconds * static_cast<double>(rate_);
  looks_[looksSeen_ % looks_.size()] = {now_, 0, queued, false};
  ++looksSeen_;
  // The line is fitted to the low points, which stray far less than the
  // looks, from the first whose span is whole.
  const size_t lowest = lowestLook(blockFrames);
  Look& look = looks_[(looksSeen_ - 1) % looks_.size()];
  look.frames = static_cast<double>(lowest) + tookFrames_;
  look.low = looksSeen_ >= lowWindow(blockFrames);
  sinceJudged_ += seconds;
  if (sinceJudged_ >= judgeSeconds) {
    sinceJudged_ = 0;
    fit(lowest);
  }
  const double aim = drift_ + std::clamp(nudgeRate * beyond_, -mostNudge, mostNudge);
  const double most =
      (std::abs(aim - correction_) > fineGlideWithin ? glidePerSecond : fineGlidePerSecond) *
      seconds;
  correction_ += std::clamp(aim - correction_, -most, most);
}

size_t LiveFill::lookAt(size_t back) const {
  return looks_[(looksSeen_ - 1 - back) % looks_.size()].queued;
}

size_t LiveFill::lowWindow(size_t blockFrames) const {
  return std::clamp((rate_ * lowSpanMs / 1000 + blockFrames - 1) / std::max<size_t>(blockFrames, 1),
                    fewestLooks, looks_.size());
}

size_t LiveFill::lowestLook(size_t blockFrames) const {
  const size_t window = lowWindow(blockFrames);
  size_t lowest = lookAt(0);
  for (size_t i = 1; i < std::min(looksSeen_, window); ++i) lowest = std::min(lowest, lookAt(i));
  return lowest;
}

void LiveFill::fit(size_t lowest) {
  const size_t n = std::min(looksSeen_, looks_.size());
  double st = 0, sy = 0, stt = 0, sty = 0, from = now_;
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    const Look& l = looks_[(looksSeen_ - 1 - i) % looks_.size()];
    if (l.seconds < now_ - fitSeconds || !l.low) break;
    const double t = l.seconds - now_;
    st += t;
    sy += l.frames;
    stt += t * t;
    sty += t * l.frames;
    from = l.seconds;
    ++used;
  }
  if (now_ - from < fewestSeconds || used < fewestFitted) return;
  const double k = static_cast<double>(used);
  const double spread = stt - st * st / k;            // of the looks' times about their mean
  const double slope = (sty - st * sy / k) / spread;  // frames a second
  const double mean = sy / k - slope * st / k;        // the line at now_
  double residuals = 0;
  for (size_t i = 0; i < used; ++i) {
    const Look& l = looks_[(looksSeen_ - 1 - i) % looks_.size()];
    const double r = l.frames - (mean + slope * (l.seconds - now_));
    residuals += r * r;
  }
  // How far the slope itself may be off, from how far the looks stray from the line.
  const double slopeError = std::sqrt(residuals / std::max(k - 2.0, 1.0) / spread);
  const double off =
      (static_cast<double>(lowest) - static_cast<double>(target_)) / static_cast<double>(rate_);
  // Within the band the clocks may still differ a little, but no more than
  // the looks' noise; and a slope the looks do not clearly show is no drift:
  // equal clocks are never corrected.
  const bool drifts = std::abs(slope) > sureSlopes * slopeError &&
                      std::abs(slope) > leastDrift * static_cast<double>(rate_);
  // The first slope is taken up whole, later ones only in part: each fit
  // shares most of its looks with the one before, and its error with them.
  if (std::abs(off) > bandSeconds && drifts) {
    const double share = learned_ ? laterShare : 1.0;
    drift_ = std::clamp(drift_ + (slope / static_cast<double>(rate_) - drift_) * share, -mostDrift,
                        mostDrift);
    learned_ = true;
  }
  // The low point may be a period below where the queue really is.
  const double nudgeBand =
      bandSeconds + static_cast<double>(period_) / 2.0 / static_cast<double>(rate_);
  beyond_ = off > nudgeBand ? off - nudgeBand : off < -nudgeBand ? off + nudgeBand : 0.0;
}

FillStep LiveFill::next(size_t queued, bool ranDry, size_t blockFrames) {
  FillStep step;
  step.correction = correction_;
  if (ranDry || queued == 0) {
    const size_t refill = refillFrames(blockFrames);
    step.padFrames = refill > queued ? refill - queued : 0;
    highInARow_ = 0;
    if (learned_) {
      learnAfresh();
      step.correction = correction_;
    } else {
      forgetJudgement();
    }
    return step;
  }
  highInARow_ = queued > target_ + margin_ ? highInARow_ + 1 : 0;
  if (highInARow_ >= 2) {
    step.dropFrames = queued - std::min(queued, refillFrames(blockFrames));
    if (learned_) {
      learnAfresh();
      step.correction = correction_;
    } else {
      forgetJudgement();
    }
    return step;
  }
  judge(queued, static_cast<double>(blockFrames) / static_cast<double>(rate_), blockFrames);
  step.correction = correction_;
  return step;
}

}  // namespace sonavell::audio
