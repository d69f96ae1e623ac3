// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/live_fill.h"

#include <algorithm>
#include <cmath>

namespace sonavell::audio {

namespace {
// What the capture side's timing may wander by without the output running
// dry: the same for a tap's pieces as for whole blocks.
constexpr size_t targetMs = 8;
// Beyond what one look may be off by (an output period).
constexpr size_t marginMs = 20;
// A single look is off by up to an output period, so the low point is the
// lowest look of the last lowSpanMs, and of at least four: blocks much
// shorter than that (a live tap's pieces of 20 ms, close to an output
// period) meet the output's periods in a slow beat, over which the looks'
// error sweeps the whole period.
constexpr size_t lowSpanMs = 400;
constexpr size_t fewestLooks = 4;
// The loop's natural frequency (radians a second), critically damped: at a
// start quick enough that a clock 0.5 % off moves the queue by a few
// milliseconds at most while it is learned, falling as 1 / (1 + age /
// slowingSeconds) to slowest within the first minute: there a look's
// unsteadiness of a millisecond or two moves the correction by 0.01 % at
// most, and a drift that wanders by tens of ppm over minutes is followed
// within a millisecond or two.
constexpr double quickest = 0.8;
constexpr double slowest = 0.04;
constexpr double slowingSeconds = 4.0;
// The low point is smoothed over half the loop's time (1 / natural frequency).
constexpr double smoothing = 0.5;
// A refill or a drop within this long of a start is the loop still
// learning a large drift, not a stall.
constexpr double learningSeconds = 10.0;
// After a stall or a reopen the loop starts afresh, but no quicker than
// this: the clock it learns again is a real device's, within 0.1 % of the
// output's, and a quicker start would move the pitch by more than that on
// the looks' unsteadiness alone.
constexpr double quickestAfresh = 0.2;
// No capture clock is off by more than this.
constexpr double mostDrift = 0.01;
// The correction moves by at most this much a second: a pitch that glides,
// never steps.
constexpr double glidePerSecond = 0.01;
}  // namespace

LiveFill::LiveFill(size_t rate, size_t outputPeriodFrames, size_t converterDelayFrames)
    : rate_(rate),
      target_(rate * targetMs / 1000 + converterDelayFrames),
      period_(outputPeriodFrames),
      margin_(outputPeriodFrames + rate * marginMs / 1000) {}

void LiveFill::restart() {
  // Where the loop's natural frequency is quickestAfresh.
  age_ = slowingSeconds * (quickest / quickestAfresh - 1.0);
  error_ = 0;
  settled_ = false;
  integral_ = 0;
  correction_ = 0;
  forgetLooks();
}

void LiveFill::moved() {
  if (age_ >= learningSeconds) {
    restart();
    return;
  }
  settled_ = false;
  forgetLooks();
}

size_t LiveFill::dropLine() const {
  // Until the queue has settled, where a refill leaves it.
  return (haveSetpoint_ ? setpoint_ : target_ + period_) + margin_;
}

void LiveFill::forgetLooks() {
  looksSeen_ = 0;
  haveSetpoint_ = false;
}

size_t LiveFill::lowWindow(size_t blockFrames) const {
  return std::clamp((rate_ * lowSpanMs / 1000 + blockFrames - 1) / std::max<size_t>(blockFrames, 1),
                    fewestLooks, looks_.size());
}

size_t LiveFill::lowestLook(size_t blockFrames) const {
  const size_t window = lowWindow(blockFrames);
  size_t lowest = looks_[(looksSeen_ - 1) % looks_.size()];
  for (size_t i = 1; i < std::min(looksSeen_, window); ++i)
    lowest = std::min(lowest, looks_[(looksSeen_ - 1 - i) % looks_.size()]);
  return lowest;
}

void LiveFill::control(size_t queued, double seconds, size_t blockFrames) {
  looks_[looksSeen_ % looks_.size()] = queued;
  ++looksSeen_;
  age_ += seconds;
  const size_t lowest = lowestLook(blockFrames);
  if (looksSeen_ < lowWindow(blockFrames) && !haveSetpoint_) return;
  if (!haveSetpoint_) {
    // Where the queue's low point settled after a start, a refill or a
    // drop is where it is held: the delay stays what it was at the start.
    setpoint_ = std::max(lowest, target_);
    haveSetpoint_ = true;
  }
  const double off = (static_cast<double>(lowest) - static_cast<double>(setpoint_)) /
                     static_cast<double>(rate_);
  const double omega = std::max(slowest, quickest / (1.0 + age_ / slowingSeconds));
  const double smooth = std::min(1.0, seconds * omega / smoothing);
  error_ = settled_ ? error_ + (off - error_) * smooth : off;
  settled_ = true;
  // The queue grows by the drift less the correction: an integrator, which
  // a proportional and an integral term with these gains hold critically
  // damped.
  const double most = glidePerSecond * seconds;
  const double aim = std::clamp(integral_ + 2.0 * omega * error_, -mostDrift, mostDrift);
  // While the glide holds the correction back, the integral waits for it:
  // learning on meanwhile would overshoot once it has caught up.
  if (std::abs(aim - correction_) <= most)
    integral_ = std::clamp(integral_ + omega * omega * error_ * seconds, -mostDrift, mostDrift);
  correction_ += std::clamp(aim - correction_, -most, most);
}

FillStep LiveFill::next(size_t queued, bool ranDry, size_t blockFrames) {
  FillStep step;
  if (ranDry || queued == 0) {
    const size_t refill = refillFrames(blockFrames);
    step.padFrames = refill > queued ? refill - queued : 0;
    moved();
    step.correction = correction_;
    return step;
  }
  highInARow_ = queued > dropLine() ? highInARow_ + 1 : 0;
  if (highInARow_ >= 2) {
    step.dropFrames = queued - std::min(queued, refillFrames(blockFrames));
    moved();
    step.correction = correction_;
    return step;
  }
  // A queue found high is a block come early (or the start of a burst), no
  // look at where the queue is held.
  if (highInARow_ == 0)
    control(queued, static_cast<double>(blockFrames) / static_cast<double>(rate_), blockFrames);
  step.correction = correction_;
  return step;
}

}  // namespace sonavell::audio
