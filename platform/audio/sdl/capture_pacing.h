// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Spacing a capture device's reads to its block size on a sound server.
//
// A sound server hands a capture stream each piece its source produces as it
// comes: a few milliseconds each when another client keeps the source busy,
// whatever block size or latency the stream asked for. SDL's capture thread
// waits on the server's socket, so it wakes for every piece, hundreds of times
// a second, and what it costs is per wake-up. Yet once a block has been handed
// on, the next one cannot be complete sooner than one block's time later: the
// thread waits out most of that time at once, and then reads what has piled
// up in the socket in one go, waking only for the last few pieces.
//
// A block that follows the last one sooner than real time would bring it
// shows that the pieces are already waiting (the server catching up after a
// stall, or a source that sends large pieces): no wait follows it, so a
// backlog is read at full speed and the pace never adds delay.
//
// A "block" here is whatever the capture thread waits for: a whole block, or
// with a live monitor each piece of one (recording.h), which is read late
// rather than early (late_reads.h).
//
// Threading: afterBlock() and setBlock() on the capture thread only; stop()
// from any thread; rearm() while the device is closed.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

#include "platform/audio/sdl/late_reads.h"

struct SDL_semaphore;

namespace sonavell::audio {

class CapturePacer {
 public:
  using Clock = std::chrono::steady_clock;

  CapturePacer();
  ~CapturePacer();
  CapturePacer(const CapturePacer&) = delete;
  CapturePacer& operator=(const CapturePacer&) = delete;

  // Blocks of this duration from now on, paced (or never paced when zero);
  // forgets the last block's time. Before the device opens.
  void rearm(Clock::duration block);
  // Blocks of this duration from now on, paced as rearm() said; forgets the
  // last block's time. `late`: each read once its block is surely complete
  // (late_reads.h). On the capture thread, or while the device is closed.
  void setBlock(Clock::duration block, bool late = false);
  // After the block that was complete at `completeAt` has been handed on:
  // waits until shortly before the next can be, unless this block came
  // early or stop() was called.
  void afterBlock(Clock::time_point completeAt);
  // Ends a wait at once, and no later one starts until rearm(): a device is
  // about to be paused or closed, which waits for the capture thread.
  void stop();

  // The wait after a block that came `sinceLast` after the one before it;
  // zero when none is due. The rule on its own, for tests.
  static Clock::duration waitAfter(Clock::duration block, Clock::duration sinceLast);

 private:
  // Until `when`, or stop().
  void waitUntil(Clock::time_point when);

  SDL_semaphore* wake_;  // posted by stop()
  std::atomic<bool> stopped_{true};
  Clock::duration block_{};                    // capture thread while open
  std::optional<Clock::time_point> last_;      // capture thread while open
  std::optional<LateReads> late_;              // capture thread while open
  std::optional<Clock::time_point> readFrom_;  // when the thread last went back to reading
};

}  // namespace sonavell::audio
