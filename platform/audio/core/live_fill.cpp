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
// may find the queue up to a period low: a fixed 8 ms held a 21 ms period
// against a clock 0.5 % slow, and cost 7 ms of echo at 5 ms periods, where
// 4 ms beyond half a period serve.
constexpr size_t targetMs = 2;
// Beyond what one look may be off by (an output period).
constexpr size_t marginMs = 20;
// The most a capture's uneven delivery is met with, and how long a fall of
// the queue is remembered for it.
constexpr size_t mostCushionMs = 100;
constexpr size_t fallsSeconds = 10;
// A start (or a refill, or a drop) moves the queue by itself for a while:
// the server's own start makes the looks jump in its first second.
constexpr double settleSeconds = 1.0;
// Until a line spans this much, a drop or a refill is the queue still
// finding the clocks (a clock far off), not a stall.
constexpr double learningSeconds = 10.0;
// The queue is averaged over this much audio, and over fewestInAMean looks
// at least: the looks of blocks and output periods of different lengths
// beat, and a block comes up to 20 ms late, but the mean of a quarter of a
// second strays by a fraction of that.
constexpr double meanSeconds = 0.25;
constexpr double fewestInAMean = 4;
// The drift is the slope of a line fitted to the means over this much
// audio, once it spans fewestSeconds: after two minutes the looks' noise
// leaves a few ppm of it, where real crystals differ by 10-100.
constexpr double fitSeconds = 120.0;
constexpr double fewestSeconds = 2.0;
constexpr size_t fewestMeans = 6;
// However still the means of a short line lie, each may be off by this
// much, and by an output period over the square root of 12 times its looks
// (a look is off by anything up to a period, and blocks come late).
constexpr double leastNoiseSeconds = 0.0005;
// A slope is taken up by slope² / (slope² + (sureSlopes × its error)²): whole
// where the line shows it clearly, hardly at all where it is the looks'
// noise, so equal clocks are not corrected by the noise.
constexpr double sureSlopes = 3.0;
// Until the line spans shortLineSeconds, what it shows is taken up by no
// more than mostShortDrift beyond what was learned before.
constexpr double shortLineSeconds = 5.0;
constexpr double mostShortDrift = 0.001;
// No capture clock is off by more than this.
constexpr double mostDrift = 0.01;
// Where the queue is held is where these many lines found it after the
// stream started.
constexpr size_t settlingMeans = 80;
// The queue is pulled back to where it is held by this share of how far it
// is off every second, and by no more than mostPull: a tenth of the
// 0.1 % that a trained ear hears at best.
constexpr double pullPerSecond = 1.0 / 10.0;
constexpr double mostPull = 0.0001;
// Further off than farSeconds (a queue that settled high, a clock just
// learned), by up to mostFarPull.
constexpr double farSeconds = 0.003;
constexpr double mostFarPull = 0.0005;
// The correction glides to its aim by at most this much a second: a clock
// 0.1 % off is learned within two seconds of its slope, and no 100 ms moves
// the pitch by more than 0.005 %.
constexpr double glidePerSecond = 0.0005;
// Far from its aim (a clock far off, just learned), it goes a share of the
// way every second instead, but never moves the pitch by more than 0.08 %
// in 100 ms.
constexpr double glideShare = 4.0;
constexpr double mostGlidePerSecond = 0.008;
}  // namespace

LiveFill::LiveFill(size_t rate, size_t outputPeriodFrames, size_t converterDelayFrames)
    : rate_(rate),
      target_(rate * targetMs / 1000 + outputPeriodFrames / 2 + converterDelayFrames),
      period_(outputPeriodFrames),
      margin_(outputPeriodFrames + rate * marginMs / 1000) {}

size_t LiveFill::mostCushionFrames(size_t rate) { return rate * mostCushionMs / 1000; }

void LiveFill::learnAfresh() {
  // A clock far off may take the queue to a drop or a refill before the
  // first seconds have shown its drift: what was learned of it goes on from
  // there. Later, the queue moved by itself, not with the clocks.
  if (learned_) {
    drift_ = 0;
    aim_ = 0;
    correction_ = 0;
  }
  prior_ = drift_;
  learned_ = false;
  now_ = 0;
  tookFrames_ = 0;
  windowSum_ = 0;
  windowSeconds_ = 0;
  meansSeen_ = 0;
}

void LiveFill::look(size_t queued, double seconds) {
  now_ += seconds;
  tookFrames_ += correction_ * seconds * static_cast<double>(rate_);
  if (now_ > settleSeconds) {
    // The queue over this block falls from what it holds with the block to
    // what the next one finds: on average half a block above this look.
    windowSum_ += (static_cast<double>(queued) + seconds * static_cast<double>(rate_) / 2) * seconds;
    windowSeconds_ += seconds;
    // Of at least fewestInAMean looks, however long the blocks.
    if (windowSeconds_ >= std::max(meanSeconds, fewestInAMean * seconds)) {
      means_[meansSeen_ % means_.size()] = {now_ - windowSeconds_ / 2,
                                            windowSum_ / windowSeconds_ + tookFrames_};
      ++meansSeen_;
      looksInAMean_ = windowSeconds_ / seconds;
      blockFrames_ = seconds * static_cast<double>(rate_);
      windowSum_ = 0;
      windowSeconds_ = 0;
      fit();
    }
  }
  const double most =
      std::clamp(glideShare * std::abs(aim_ - correction_), glidePerSecond, mostGlidePerSecond) *
      seconds;
  correction_ += std::clamp(aim_ - correction_, -most, most);
}

void LiveFill::fit() {
  const size_t n = std::min(meansSeen_, means_.size());
  double st = 0, sy = 0, stt = 0, sty = 0, from = now_;
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    const Mean& m = means_[(meansSeen_ - 1 - i) % means_.size()];
    if (m.seconds < now_ - fitSeconds) break;
    const double t = m.seconds - now_;
    st += t;
    sy += m.frames;
    stt += t * t;
    sty += t * m.frames;
    from = m.seconds;
    ++used;
  }
  if (now_ - from < fewestSeconds || used < fewestMeans) return;
  const double k = static_cast<double>(used);
  const double spread = stt - st * st / k;            // of the means' times about their mean
  const double slope = (sty - st * sy / k) / spread;  // frames a second
  const double atNow = sy / k - slope * st / k;       // the line at now_
  double residuals = 0;
  for (size_t i = 0; i < used; ++i) {
    const Mean& m = means_[(meansSeen_ - 1 - i) % means_.size()];
    const double r = m.frames - (atNow + slope * (m.seconds - now_));
    residuals += r * r;
  }
  // How far the slope itself may be off, from how far the means stray.
  const double leastNoise = leastNoiseSeconds * static_cast<double>(rate_) +
                            static_cast<double>(period_) / std::sqrt(12 * looksInAMean_);
  const double noise = std::max(residuals / std::max(k - 2.0, 1.0), leastNoise * leastNoise);
  const double slopeError = std::sqrt(noise / spread);
  // Beyond what was learned before (nothing, unless a drop or a refill came
  // while the clocks were still being learned).
  const double beyond = slope - prior_ * static_cast<double>(rate_);
  const double sure = beyond * beyond / (beyond * beyond +
                                         sureSlopes * sureSlopes * slopeError * slopeError + 1e-300);
  // A short line may still show the queue finding its level after a start
  // (the first blocks later or earlier than the rest) as a slope: it moves
  // the pitch by no more than a trained ear hears.
  const double most = now_ - from < shortLineSeconds ? std::abs(prior_) + mostShortDrift : mostDrift;
  if (now_ - from >= learningSeconds) learned_ = true;
  drift_ = std::clamp(prior_ + beyond * sure / static_cast<double>(rate_), -most, most);
  // The queue now, as the line has it, without what the correction took;
  const double queuedNow = atNow - tookFrames_;
  // It is held where it settled over the first seconds of the stream (one
  // line alone is off by the looks' noise, a few ms where blocks come
  // late), with what the cushion grew by since on top; the same after a
  // gap of the capture, where it settles later by the silence the output
  // played meanwhile: otherwise every gap would add to the delay for good.
  // But no higher than halfway between the target and a drop: a burst of
  // blocks on a queue that settled high would be dropped.
  if (settling_ < settlingMeans) {
    settledFrames_ = (settledFrames_ * static_cast<double>(settling_) + queuedNow -
                      static_cast<double>(cushion_)) /
                     static_cast<double>(settling_ + 1);
    ++settling_;
  }
  heldFrames_ = std::min(settledFrames_ + static_cast<double>(cushion_),
                         static_cast<double>(highestFrames() - margin_ / 2) + blockFrames_ / 2);
  const double off = (queuedNow - heldFrames_) / static_cast<double>(rate_);
  const double pull = std::abs(off) > farSeconds ? mostFarPull : mostPull;
  aim_ = drift_ + std::clamp(off * pullPerSecond, -pull, pull);
}

size_t LiveFill::Recent::secondLongest(size_t frames, size_t now, size_t within) {
  at_[seen_ % at_.size()] = now;
  frames_[seen_ % frames_.size()] = frames;
  ++seen_;
  size_t first = 0, second = 0;
  for (size_t i = 0; i < std::min(seen_, at_.size()); ++i) {
    if (at_[i] + within < now) continue;
    if (frames_[i] > first) {
      second = first;
      first = frames_[i];
    } else if (frames_[i] > second) {
      second = frames_[i];
    }
  }
  return second;
}

void LiveFill::cushion(size_t queued, bool ranDry) {
  // A dry queue fell by all it held, and by some unknown time more.
  const size_t fell = ranDry || queued == 0 ? lastLook_ : lastLook_ > queued ? lastLook_ - queued : 0;
  const bool counts = looked_;
  lastLook_ = queued;
  looked_ = true;
  pushedFrames_ += lastBlock_;
  if (!counts || fell <= period_) return;
  // One long gap alone is a stall, which the queue is not kept long for:
  // the cushion is the second longest fall of the last while.
  const size_t second = falls_.secondLongest(fell, pushedFrames_, rate_ * fallsSeconds);
  if (second > period_)
    cushion_ = std::min(std::max(cushion_, second - period_), mostCushionFrames(rate_));
}

FillStep LiveFill::next(size_t queued, bool ranDry, size_t blockFrames) {
  FillStep step;
  cushion(queued, ranDry);
  lastBlock_ = blockFrames;
  if (ranDry || queued == 0) {
    const size_t refill = refillFrames(blockFrames);
    step.padFrames = refill > queued ? refill - queued : 0;
    highInARow_ = 0;
    learnAfresh();
    step.correction = correction_;
    lastLook_ = queued + step.padFrames;
    return step;
  }
  highInARow_ = queued > highestFrames() ? highInARow_ + 1 : 0;
  if (highInARow_ >= 2) {
    step.dropFrames = queued - std::min(queued, refillFrames(blockFrames));
    learnAfresh();
    step.correction = correction_;
    lastLook_ = queued - step.dropFrames;
    return step;
  }
  look(queued, static_cast<double>(blockFrames) / static_cast<double>(rate_));
  step.correction = correction_;
  return step;
}

}  // namespace sonavell::audio
