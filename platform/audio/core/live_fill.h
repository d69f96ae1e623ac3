// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How a live monitor keeps its queue short and steady.
//
// The capture callback hands over a whole block at a time while the output
// plays continuously, so the queue is a saw tooth: full just after a block,
// at its lowest just before the next. Its low point is all the delay the
// queue adds beyond the block itself, and it starts near a small target:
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
// - otherwise the queue is held where it settled, by nudging the output's
//   converter to take its input a little faster or slower.
// A capture that hands its pieces over unevenly (5 to 45 ms apart at an
// exact rate, as a pipe or a network source does) lets the queue fall by
// more than a period from one piece to the next: the second longest such
// fall of the last seconds is kept on top of the target from then on (the
// cushion), so the queue no longer runs dry after every long gap. One long
// gap alone is a stall, which no cushion is kept for.
//
// What is held is the queue's mean over a quarter of a second or more, not
// any one look: a look is off by up to an output period and by however late
// the block came, but the mean of many looks hardly moves. The correction
// is the drift of the two clocks, the slope of a straight line fitted to
// those means (with what the correction itself took added back, so that the
// line shows the clocks alone), over all of them since the queue settled, up
// to two minutes: the longer the line, the finer the slope, down to the few
// ppm two crystals differ by. A slope is taken up as far as the line shows
// it beyond its own noise, so equal clocks are left alone, and a short line
// moves the pitch by no more than 0.1 %. On top of it a small pull brings the
// queue back to where it settled after the stream started, bounded so that
// the pitch stays within 0.01 % of the drift (0.05 % while the queue is more
// than 3 ms off); and the correction glides, never jumping from one block to
// the next.
//
// The first second after a start is not looked at: the server's own start
// moves the queue by itself there (an output that answered such jumps at
// once moved the pitch by 0.5 % and more). A refill or a drop once the drift
// was learned means the capture stalled, came back in a burst or was opened
// anew: what was learned of its clock is forgotten and learned afresh, so no
// stall is ever taken up as drift and the pitch is right again at once;
// the queue goes back to where it settled before, so no gap adds to the
// delay for good. One before that is the queue still finding a clock far
// off, and what was learned of it goes on from there.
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
  // With a capture that hands its pieces over unevenly, the queue keeps the
  // longest gap between them on top (cushionFrames()).
  size_t refillFrames(size_t /*blockFrames*/) const { return target_ + period_ + cushion_; }
  size_t marginFrames() const { return margin_; }
  // The highest a queue that has settled may be found, short of a drop.
  size_t highestFrames() const { return target_ + margin_ + cushion_; }
  // How much further than an output period the queue fell from one block
  // to the next at most (a capture whose pieces come 5 to 45 ms apart): so
  // much more is held, or the queue runs dry after every long gap.
  size_t cushionFrames() const { return cushion_; }
  // The most the cushion grows to at `rate`.
  static size_t mostCushionFrames(size_t rate);
  // The drift of the capture clock against the output's as learned so far
  // (0.005: the capture's runs 0.5 % fast).
  double driftEstimate() const { return drift_; }

 private:
  // A refill or a drop: the queue moved by itself, and what was learned of
  // the capture's clock is forgotten.
  void learnAfresh();
  // Learns how unevenly the capture hands its blocks over, from the queue
  // each finds.
  void cushion(size_t queued, bool ranDry);
  // Counts a block seen onto `queued` frames, `seconds` of audio long.
  void look(size_t queued, double seconds);
  // Fits the line to the means and sets the correction's aim.
  void fit();

  const size_t rate_;
  const size_t target_;
  const size_t period_;
  const size_t margin_;
  size_t highInARow_ = 0;
  size_t cushion_ = 0;
  size_t lastLook_ = 0;  // the queue the block before found
  size_t lastBlock_ = 0;
  bool looked_ = false;
  // The falls of the queue by more than an output period from one block to
  // the next: when (in frames pushed) and by how much.
  class Recent {
   public:
    // Counts one of `frames` at `now`; the second longest within `within`.
    size_t secondLongest(size_t frames, size_t now, size_t within);

   private:
    std::array<size_t, 64> at_{}, frames_{};
    size_t seen_ = 0;
  };
  Recent falls_;
  size_t pushedFrames_ = 0;
  double drift_ = 0;       // the slope learned, as a correction
  double prior_ = 0;       // what was learned before the means began
  bool learned_ = false;   // a line long enough to tell the clocks by
  double aim_ = 0;         // where the correction glides to
  double correction_ = 0;  // the correction in effect
  // Seconds of audio since the queue last settled, and the frames the
  // correction took beyond the nominal rate in them.
  double now_ = 0;
  double tookFrames_ = 0;
  // The mean being gathered: the queue times seconds, and the seconds.
  double windowSum_ = 0;
  double windowSeconds_ = 0;
  double looksInAMean_ = 1;
  // The means since the queue settled: when (the middle of its half
  // second), and the queue with every frame the correction took added back,
  // which moves with the clocks alone.
  struct Mean {
    double seconds;
    double frames;
  };
  std::array<Mean, 512> means_{};
  size_t meansSeen_ = 0;
  // Where the queue is held (its mean, without what the correction took),
  // and where it settled (without the cushion) over how many lines.
  double heldFrames_ = 0;
  double settledFrames_ = 0;
  size_t settling_ = 0;
  double blockFrames_ = 0;  // the last mean's blocks' length
};

}  // namespace sonavell::audio
