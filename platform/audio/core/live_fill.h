// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How a live monitor keeps its queue short and steady.
//
// The capture callback hands over a whole block at a time while the output
// plays continuously, so the queue is a saw tooth: full just after a block,
// at its lowest just before the next. That low point is all the delay the
// queue adds beyond the block itself, and it is held near a small target:
// - above the target by more than its margin at two blocks in a row (a
//   burst from the capture device, a stall of the output): the surplus is
//   dropped at once. One block alone may find the queue that high just by
//   coming early after a late one, which is no backlog, and dropping then
//   would cut out sound that plays in time;
// - empty (the output found nothing to play): a target's worth of silence
//   goes ahead of the next block, so the queue is at once where it belongs
//   and the very next late block does not run dry again;
//   as a look may find the queue up to an output period lower than it is,
//   both this refill and what a drop leaves are a period more;
// - otherwise the output's converter is nudged to take its input a little
//   faster or slower, by a smoothed estimate of how far the two clocks
//   drift apart: the slope of the queue over seconds. It is taken up only
//   while the queue's low point is more than a few milliseconds from the
//   target: with
//   equal clocks nothing is ever corrected, and against a drifting clock
//   the pitch moves by no more than the drift, and smoothly, never from
//   one block to the next.
// A refill or a drop once the drift was learned means the capture stalled,
// came back in a burst or was opened anew: what was learned of its clock is
// forgotten and learned afresh, so no stall is ever taken up as drift and
// the pitch is right again at once.
// "The queue" is everything not yet heard: the ring and the frames the
// converter has taken but not yet played.
//
// Threading: one thread, the one that pushes into the stream (the capture
// callback's, for a live monitor); it has no lock and shares nothing.
#pragma once

#include <array>
#include <cstddef>

namespace sonavell::audio {

struct FillStep {
  size_t padFrames = 0;   // silence to queue ahead of the block
  size_t dropFrames = 0;  // oldest frames to drop
  // How much faster than its nominal rate the output is to take the
  // stream's frames from now on (0.001: 0.1 %).
  double correction = 0;
};

class LiveFill {
 public:
  // `rate`: the stream's frames a second; `outputPeriodFrames`: how many of
  // them the output takes at a time; `converterDelayFrames`: how many of
  // them the output's converter holds back to look ahead over, which are
  // queued but cannot be played before the frames after them come, so the
  // target holds them on top of what the capture's timing may wander by.
  LiveFill(size_t rate, size_t outputPeriodFrames, size_t converterDelayFrames = 0);

  // For a block of `blockFrames` about to be queued onto `queued` frames;
  // `ranDry`: the output found the queue empty since the last block.
  FillStep next(size_t queued, bool ranDry, size_t blockFrames);

  size_t targetFrames() const { return target_; }
  // What a refill or a drop leaves queued ahead of a block of `blockFrames`:
  // the target above the lowest a look may find, an output period below
  // where the queue really is.
  size_t refillFrames(size_t /*blockFrames*/) const { return target_ + period_; }
  size_t marginFrames() const { return margin_; }
  // The highest a queue that has settled may be found, short of a drop.
  size_t highestFrames() const { return target_ + margin_; }
  // The drift of the capture clock against the output's as learned so far
  // (0.005: the capture's runs 0.5 % fast).
  double driftEstimate() const { return drift_; }

 private:
  void forgetJudgement();
  // A refill or a drop after the drift was learned: the capture stalled or
  // was opened anew, and what was learned of its clock is forgotten.
  void learnAfresh();
  // Records `queued` frames seen `seconds` of audio after the last look,
  // and sets the correction.
  void judge(size_t queued, double seconds, size_t blockFrames);
  // The queue at the look `back` looks ago, and the lowest of the recent ones.
  size_t lookAt(size_t back) const;
  size_t lowestLook(size_t blockFrames) const;
  size_t lowWindow(size_t blockFrames) const;
  // Fits the line to the looks and takes up the drift it shows, once the
  // queue's `lowest` point has left its band.
  void fit(size_t lowest);

  const size_t rate_;
  const size_t target_;
  const size_t period_;
  const size_t margin_;
  size_t highInARow_ = 0;
  // The drift estimate and the correction in effect.
  double drift_ = 0;
  bool learned_ = false;
  double correction_ = 0;
  // The looks since the queue last settled: when, and the queue with every
  // frame the correction took added back, which grows with the drift alone.
  struct Look {
    double seconds;
    double frames;
    size_t queued;
    bool low;  // `frames` is a low point over a whole span of looks
  };
  std::array<Look, 512> looks_{};
  size_t looksSeen_ = 0;
  double now_ = 0;         // seconds of audio looked at
  double tookFrames_ = 0;  // frames the correction took beyond the nominal rate
  double sinceJudged_ = 0;
  double beyond_ = 0;
};

}  // namespace sonavell::audio
