// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/live_fill.h"

#include <algorithm>

namespace sonavell::audio {

namespace {
// What the capture side's timing may wander by without the output running
// dry: the same for a tap's pieces as for whole blocks.
constexpr size_t targetMs = 8;
// Beyond what one look may be off by (an output period).
constexpr size_t marginMs = 12;
// Of the remaining distance from the target, this part is corrected per block.
constexpr long correctionShare = 3;
// The looks of this much audio count for the slow correction, and at least
// four: long enough for the beat between blocks and output periods.
constexpr size_t lookSpanMs = 400;
constexpr size_t fewestLooks = 4;
}  // namespace

LiveFill::LiveFill(size_t rate, size_t outputPeriodFrames)
    : target_(rate * targetMs / 1000),
      period_(outputPeriodFrames),
      margin_(outputPeriodFrames + rate * marginMs / 1000),
      lookSpan_(rate * lookSpanMs / 1000) {}

void LiveFill::forgetLooks() { looksSeen_ = 0; }

FillStep LiveFill::next(size_t queued, bool ranDry, size_t blockFrames) {
  FillStep step;
  if (ranDry || queued == 0) {
    const size_t refill = refillFrames(blockFrames);
    step.padFrames = refill > queued ? refill - queued : 0;
    highInARow_ = 0;
    forgetLooks();
    return step;
  }
  highInARow_ = queued > target_ + margin_ ? highInARow_ + 1 : 0;
  if (highInARow_ >= 2) {
    step.dropFrames = queued - std::min(queued, refillFrames(blockFrames));
    forgetLooks();
    return step;
  }
  looks_[looksSeen_ % looks_.size()] = queued;
  ++looksSeen_;
  const size_t window = std::clamp<size_t>(
      (lookSpan_ + blockFrames - 1) / std::max<size_t>(blockFrames, 1), fewestLooks, looks_.size());
  size_t lowest = queued;
  for (size_t i = 1; i < std::min(looksSeen_, window); ++i)
    lowest = std::min(lowest, looks_[(looksSeen_ - 1 - i) % looks_.size()]);
  const long off = static_cast<long>(lowest) - static_cast<long>(target_);
  const long most = static_cast<long>(blockFrames / 100);
  step.stretchFrames = std::clamp(-off / correctionShare, -most, most);
  return step;
}

}  // namespace sonavell::audio
