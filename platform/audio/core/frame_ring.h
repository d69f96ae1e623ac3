// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A bounded queue of float frames between one producer thread and one
// consumer thread, neither of which ever waits for the other: the capture
// callback writes, the output callback reads. Its storage is fixed when it is
// made, so neither side allocates.
//
// Thread safety: at most one producer and one consumer at a time; callers
// that share a side (the output thread and a restart on the window thread)
// serialise that side themselves.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavell::audio {

class FrameRing {
 public:
  FrameRing(size_t capacityFrames, size_t channels);

  size_t capacity() const { return capacity_; }
  size_t channels() const { return channels_; }

  // Frames queued now. Either side may ask; the answer is a lower bound for
  // the consumer and an upper bound for the producer.
  size_t fill() const;

  // Producer: room for this many frames.
  size_t room() const;
  // Producer: the storage of the next `n` frames (n <= room()), as up to two
  // spans because the storage wraps; nothing is published until commit(n).
  struct Spans {
    float* first;
    size_t firstFrames;
    float* second;
    size_t secondFrames;
  };
  Spans reserve(size_t n);
  void commit(size_t n);

  // Consumer: copies up to `n` frames into `out`, oldest first; returns how many.
  size_t read(float* out, size_t n);
  // Consumer: forgets up to `n` of the oldest frames; returns how many.
  size_t skip(size_t n);

  // Frames ever committed and ever read or skipped.
  uint64_t written() const { return written_.load(std::memory_order_acquire); }
  uint64_t taken() const { return taken_.load(std::memory_order_acquire); }

 private:
  const size_t capacity_;
  const size_t channels_;
  std::vector<float> samples_;
  // Each written by one side only; release publishes the frames (or the
  // room) behind the count.
  alignas(64) std::atomic<uint64_t> written_{0};
  alignas(64) std::atomic<uint64_t> taken_{0};
};

}  // namespace sonavell::audio
