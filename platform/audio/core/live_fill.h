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
//   where blocks are shorter than an output period (a live tap's pieces),
//   a look may fall anywhere in a range as wide as a block (see below), and
//   both this refill and what a drop leaves are a block more;
// - otherwise the blocks are stretched or shrunk by up to 1 %, which a
//   capture clock that runs a little fast or slow against the output's
//   needs and nobody hears.
// The queue is seen only when a block arrives, and the output takes frames
// a period at a time, so a single look is off by up to an output period:
// the slow correction works on the lowest of the looks of the last 400 ms.
// Blocks much shorter than that (a live tap's pieces of 20 ms, close to an
// output period) meet the output's periods in a slow beat, over which the
// looks' error sweeps the whole period: the last few looks alone would miss
// the lowest point, and the queue would be steered dry.
#pragma once

#include <array>
#include <cstddef>

namespace sonavell::audio {

struct FillStep {
  size_t padFrames = 0;    // silence to queue ahead of the block
  size_t dropFrames = 0;   // oldest frames to drop
  long stretchFrames = 0;  // frames to add to (or, negative, take from) the block
};

class LiveFill {
 public:
  // `rate`: the stream's frames a second; `outputPeriodFrames`: how many of
  // them the output takes at a time.
  LiveFill(size_t rate, size_t outputPeriodFrames);

  // For a block of `blockFrames` about to be queued onto `queued` frames;
  // `ranDry`: the output found the queue empty since the last block.
  FillStep next(size_t queued, bool ranDry, size_t blockFrames);

  size_t targetFrames() const { return target_; }
  // What a refill or a drop leaves queued ahead of a block of `blockFrames`.
  size_t refillFrames(size_t blockFrames) const {
    return target_ + (blockFrames < period_ ? blockFrames : 0);
  }
  size_t marginFrames() const { return margin_; }

 private:
  void forgetLooks();

  const size_t target_;
  const size_t period_;
  const size_t margin_;
  const size_t lookSpan_;  // frames of blocks whose looks count
  std::array<size_t, 32> looks_{};
  size_t looksSeen_ = 0;
  size_t highInARow_ = 0;
};

}  // namespace sonavell::audio
