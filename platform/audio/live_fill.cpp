#include "platform/audio/live_fill.h"

#include <algorithm>

namespace sonavell::audio {

namespace {
// What the capture callback's timing may wander by without the output
// running dry.
constexpr size_t targetMs = 8;
// Beyond what one look may be off by (an output period).
constexpr size_t marginMs = 12;
// Of the remaining distance from the target, this part is corrected per block.
constexpr long correctionShare = 3;
}  // namespace

LiveFill::LiveFill(size_t rate, size_t outputPeriodFrames)
    : target_(rate * targetMs / 1000), margin_(outputPeriodFrames + rate * marginMs / 1000) {}

void LiveFill::forgetLooks() { looksSeen_ = 0; }

FillStep LiveFill::next(size_t queued, bool ranDry, size_t blockFrames) {
  FillStep step;
  if (ranDry || queued == 0) {
    step.padFrames = target_ > queued ? target_ - queued : 0;
    highInARow_ = 0;
    forgetLooks();
    return step;
  }
  highInARow_ = queued > target_ + margin_ ? highInARow_ + 1 : 0;
  if (highInARow_ >= 2) {
    step.dropFrames = queued - target_;
    forgetLooks();
    return step;
  }
  looks_[looksSeen_ % looks_.size()] = queued;
  ++looksSeen_;
  const size_t seen = std::min(looksSeen_, looks_.size());
  const size_t lowest =
      *std::min_element(looks_.begin(), looks_.begin() + static_cast<std::ptrdiff_t>(seen));
  const long off = static_cast<long>(lowest) - static_cast<long>(target_);
  const long most = static_cast<long>(blockFrames / 100);
  step.stretchFrames = std::clamp(-off / correctionShare, -most, most);
  return step;
}

}  // namespace sonavell::audio
