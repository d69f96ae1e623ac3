// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A push stream: plays the bytes queued on it, in order.
//
// The queue is a bounded ring between the threads that push and the output
// thread, so a capture callback that pushes never waits for the output, and
// never allocates. Pushes from several threads take turns on the ring's
// producer side under a lock held only while one push is queued.
//
// A stream fed from a capture callback is a live monitor: it must follow its
// input at a short, steady delay however the capture device's clock and
// bursts go (live_fill.h says how). Any other feed, such as a caller filling
// the queue ahead, is played whole.
//
// The stream's own rate is converted to the output's by a converter of its
// own (live_resampler.h), which holds back next to nothing and follows the
// fill's correction; the mixer's converter only maps the channels.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio/core/frame_ring.h"
#include "platform/audio/core/live_fill.h"
#include "platform/audio/core/live_resampler.h"
#include "platform/audio/core/stream.h"

namespace sonavell::audio {

class PushStream final : public Stream {
 public:
  // Plays at `outputRate`, its channels mapped to the output's by
  // `channelMap` (a converter at the output's rate); `outputPeriodFrames`:
  // how many of the stream's frames the output takes at a time.
  PushStream(Format format, std::unique_ptr<Converter> channelMap, DWORD outputRate,
             size_t outputPeriodFrames);

  // Queues whole frames; a partial frame waits for the rest. `live`: pushed
  // from a capture callback. Returns the bytes now queued, or nullopt when
  // the stream is freed or the queue has no room for the data (nothing of it
  // is then queued). Any thread may push; each push is queued whole, after
  // or before another thread's.
  std::optional<DWORD> put(const uint8_t* bytes, DWORD length, bool live);
  // The bytes queued now, as put() answers them.
  DWORD queuedBytes() const;

  // Bytes played or dropped, and bytes ever queued (in the stream's format;
  // for a live monitor including what it added or took away to hold its fill).
  std::optional<QWORD> positionBytes() const override;
  std::optional<QWORD> lengthBytes() const override;

  // How long a queue holds, in frames.
  static size_t capacityFrames(const Format& format);

  // The correction the output's converter plays with now (0.001: it takes
  // the stream's frames 0.1 % faster than their rate).
  double correction() const { return resampler_.correction(); }
  // How far the converter's filter reaches ahead of the frame it plays.
  size_t converterDelayFrames() const { return resampler_.filterDelayFrames(); }

  bool liveMonitor() const override { return live_.load(std::memory_order_acquire); }

 protected:
  size_t pull(float* out, size_t frames) override;
  bool finite() const override { return false; }
  void rewind() override;
  void starved() override;

 private:
  void queue(const uint8_t* bytes, size_t frames);
  void queueSilence(size_t frames);
  void queueLive(const uint8_t* bytes, size_t frames);
  // On the output thread, under renderMutex_, whenever it took frames.
  void publishPlayed();
  // queuedBytes() for a thread that holds pushMutex_.
  DWORD queuedBytesPushing() const;
  // What a length and a position of one moment leave queued, as put() answers it.
  static DWORD queuedBetween(uint64_t length, uint64_t played);

  FrameRing ring_;
  LiveResampler resampler_;  // the output thread's, under renderMutex_
  std::atomic<bool> live_{false};

  // The pushing threads', under pushMutex_.
  std::mutex pushMutex_;
  LiveFill fill_;
  uint8_t partial_[4 * maxChannels] = {};
  std::atomic<size_t> partialBytes_{0};

  // Between the two threads.
  // The output drops every frame before this one (counted as the ring
  // counts what it was ever given): only the pushing thread raises it, so a
  // later request covers an earlier one the output has not acted on.
  std::atomic<uint64_t> dropUpTo_{0};
  std::atomic<bool> ranDry_{false};  // the output found nothing to play
  // Bytes ever queued, raised by the pushing thread before the frames are
  // committed, and bytes played or dropped, set by the output thread: each
  // one value of one writer, so a reader on any thread never pairs a count
  // with half of another (the queue was once found at 0xFFFFFFFE bytes).
  std::atomic<uint64_t> length_{0};
  std::atomic<uint64_t> played_{0};
};

}  // namespace sonavell::audio
