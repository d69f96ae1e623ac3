// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl/late_reads.h"

namespace sonavell::audio {

namespace {
// A read that took longer than this had to wait for its piece: reading one
// that is already there takes a small part of it.
constexpr LateReads::Clock::duration waitedBeyond = std::chrono::microseconds(500);
}  // namespace

LateReads::LateReads(Clock::duration piece) : piece_(piece), early_(piece / 8), late_(piece / 8) {}

LateReads::Clock::time_point LateReads::next(Clock::time_point arrived,
                                             std::optional<Clock::time_point> readFrom) {
  const bool waited = !readFrom || arrived - *readFrom > waitedBeyond;
  if (!due_ || waited) {
    due_ = arrived;
    catchingUp_ = false;
  } else {
    *due_ += piece_;
    if (lastWasProbe_) catchingUp_ = true;
  }
  lastWasProbe_ = false;
  if (catchingUp_) return arrived;
  if (++sinceProbe_ >= probeEvery) {
    sinceProbe_ = 0;
    lastWasProbe_ = true;
    return *due_ + piece_ - early_;
  }
  return *due_ + piece_ + late_;
}

}  // namespace sonavell::audio
