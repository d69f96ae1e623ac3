// SPDX-License-Identifier: GPL-3.0-or-later
// How a live monitor keeps its queue short and steady.
//
// The capture callback hands over a whole block at a time while the output
// plays continuously, so the queue is a saw tooth: full just after a block,
// at its lowest just before the next. That low point is all the delay the
// queue adds beyond the block itself, and it is held at a small target:
// - above where it settled by more than its margin at two blocks in a row (a
//   burst from the capture device, a stall of the output): the surplus is
//   dropped at once. One block alone may find the queue that high just by
//   coming early after a late one, which is no backlog, and dropping then
//   would cut out sound that plays in time;
// - empty (the output found nothing to play): a target's worth of silence
//   goes ahead of the next block, so the queue is at once where it belongs
//   and the very next late block does not run dry again;
//   as a look may find the queue up to an output period lower than it is,
//   both this refill and what a drop leaves are a period more;
// - always, the output's converter takes its input a little faster or
//   slower than nominal, by a control loop on the low point: its distance
//   from where it settled after the start (at least the target), smoothed,
//   drives a proportional and an integral term, and the integral is what
//   the loop has learned of how far the two clocks drift apart. Holding the
//   low point where it settled, not pulling it to the target, keeps the
//   delay what it was from the start. The loop is quick after a start (a
//   new capture clock may be anywhere within 1 % of the output's) and slows
//   down over its first minute, so that the looks' own unsteadiness moves
//   the pitch by far less than anyone hears (a few hundredths of a per cent
//   at most) while a drift of any size, down to a few ppm, and one that
//   wanders, is still followed. Every change of the correction glides.
// A drop or a refill once the loop has learned the clocks means the capture
// stalled, came back in a burst or was opened anew: the loop then starts
// afresh, as at a start, so no stall is ever learned as drift and the pitch
// is right again at once. One while it is still learning is the drift
// itself outrunning the queue (a clock 0.5 % slow empties the target in
// under two seconds): what it learned so far stays.
// "The queue" is everything not yet heard: the ring and the frames the
// converter has taken but not yet played.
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
  // them the output takes at a time.
  LiveFill(size_t rate, size_t outputPeriodFrames, size_t converterDelayFrames = 0);

  // For a block of `blockFrames` about to be queued onto `queued` frames;
  // `ranDry`: the output found the queue empty since the last block.
  FillStep next(size_t queued, bool ranDry, size_t blockFrames);

  // Forgets all that was learned of the clocks (a capture stalled or
  // opened anew) and learns them afresh.
  void restart();

  size_t targetFrames() const { return target_; }
  // What a refill or a drop leaves queued ahead of a block of `blockFrames`:
  // the target above the lowest a look may find, an output period below
  // where the queue really is.
  size_t refillFrames(size_t /*blockFrames*/) const { return target_ + period_; }
  size_t marginFrames() const { return margin_; }
  // The highest a queue that has settled may be found, short of a drop: a
  // refill may leave its low point up to an output period above the target.
  size_t highestFrames() const { return target_ + period_ + margin_; }
  // The drift of the capture clock against the output's as learned so far
  // (0.005: the capture's runs 0.5 % fast).
  double driftEstimate() const { return integral_; }

 private:
  // Takes a look at `queued` frames, `seconds` of audio after the last.
  void control(size_t queued, double seconds, size_t blockFrames);
  // The lowest of the recent looks.
  size_t lowestLook(size_t blockFrames) const;
  size_t lowWindow(size_t blockFrames) const;
  // Above this a queue is a backlog, at two blocks in a row.
  size_t dropLine() const;
  void forgetLooks();
  // A refill or a drop moved the queue by itself.
  void moved();

  const size_t rate_;
  const size_t target_;
  const size_t period_;
  const size_t margin_;
  size_t highInARow_ = 0;

  // The loop's state: seconds of audio since it started, the smoothed
  // distance of the low point from the target (seconds), the integral (the
  // drift learned) and the correction in effect.
  double age_ = 0;
  double error_ = 0;
  bool settled_ = false;  // error_ holds a look
  double integral_ = 0;
  double correction_ = 0;
  size_t setpoint_ = 0;
  bool haveSetpoint_ = false;

  std::array<size_t, 64> looks_{};
  size_t looksSeen_ = 0;
};

}  // namespace sonavell::audio
