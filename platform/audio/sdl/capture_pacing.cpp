// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl/capture_pacing.h"

#include <SDL.h>

namespace sonavell::audio {

namespace {

// How long before the next block is due the thread is back at the socket:
// room for a device clock a little fast, pieces that arrive unevenly, and a
// busy system that wakes the thread late.
constexpr int kMarginDivisor = 8;

}  // namespace

CapturePacer::CapturePacer() : wake_(SDL_CreateSemaphore(0)) {}

CapturePacer::~CapturePacer() {
  if (wake_) SDL_DestroySemaphore(wake_);
}

CapturePacer::Clock::duration CapturePacer::waitAfter(Clock::duration block,
                                                      Clock::duration sinceLast) {
  const Clock::duration margin = block / kMarginDivisor;
  // After a wait the next block completes about `block` after the last, or,
  // when it was already waiting, right as the wait ends, `margin` sooner:
  // half the margin tells the two apart.
  if (block <= Clock::duration::zero() || sinceLast < block - margin / 2)
    return Clock::duration::zero();
  return block - margin;
}

void CapturePacer::rearm(Clock::duration block) {
  while (wake_ && SDL_SemTryWait(wake_) == 0) {
  }
  block_ = block;
  last_.reset();
  late_.reset();
  readFrom_.reset();
  stopped_.store(!wake_ || block <= Clock::duration::zero(), std::memory_order_release);
}

void CapturePacer::setBlock(Clock::duration block, bool late) {
  block_ = block;
  last_.reset();
  readFrom_.reset();
  if (late && block > Clock::duration::zero())
    late_.emplace(block);
  else
    late_.reset();
}

void CapturePacer::afterBlock(Clock::time_point completeAt) {
  if (late_) {
    const Clock::time_point readAt = late_->next(completeAt, readFrom_);
    if (!stopped_.load(std::memory_order_acquire)) waitUntil(readAt);
    readFrom_ = Clock::now();
    return;
  }
  const std::optional<Clock::time_point> last = last_;
  last_ = completeAt;
  if (!last || stopped_.load(std::memory_order_acquire)) return;
  const Clock::duration wait = waitAfter(block_, completeAt - *last);
  if (wait <= Clock::duration::zero()) return;
  waitUntil(completeAt + wait);
}

void CapturePacer::waitUntil(Clock::time_point when) {
  const Clock::duration left = when - Clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
  if (ms > 0) SDL_SemWaitTimeout(wake_, static_cast<Uint32>(ms));
}

void CapturePacer::stop() {
  if (stopped_.exchange(true, std::memory_order_acq_rel) || !wake_) return;
  SDL_SemPost(wake_);
}

}  // namespace sonavell::audio
