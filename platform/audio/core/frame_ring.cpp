// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/frame_ring.h"

#include <algorithm>
#include <cstring>

namespace sonavell::audio {

// Two counts that only grow run the queue: written minus taken is the fill, and a count modulo the
// capacity is its place in storage. The producer calls reserve, fills the spans, then commits; the
// consumer reads or skips. A capacity of 0 becomes 1, so the modulo never divides by zero.
FrameRing::FrameRing(size_t capacityFrames, size_t channels)
    : capacity_(std::max<size_t>(capacityFrames, 1)),
      channels_(channels),
      samples_(capacity_ * channels) {}

size_t FrameRing::fill() const {
  // The taken count first: the written count read after it can only be ahead.
  const uint64_t t = taken_.load(std::memory_order_acquire);
  return static_cast<size_t>(written_.load(std::memory_order_acquire) - t);
}

size_t FrameRing::room() const {
  const uint64_t w = written_.load(std::memory_order_relaxed);
  return capacity_ - static_cast<size_t>(w - taken_.load(std::memory_order_acquire));
}

FrameRing::Spans FrameRing::reserve(size_t n) {
  const size_t at = static_cast<size_t>(written_.load(std::memory_order_relaxed) % capacity_);
  const size_t first = std::min(n, capacity_ - at);
  // With capacity 8, 6 frames written and n = 4, `at` is 6: two frames go at the end, two at the
  // start.
  return {samples_.data() + at * channels_, first, samples_.data(), n - first};
}

void FrameRing::commit(size_t n) { written_.fetch_add(n, std::memory_order_release); }

size_t FrameRing::read(float* out, size_t n) {
  const uint64_t t = taken_.load(std::memory_order_relaxed);
  n = std::min(n, static_cast<size_t>(written_.load(std::memory_order_acquire) - t));
  const size_t at = static_cast<size_t>(t % capacity_);
  const size_t first = std::min(n, capacity_ - at);
  std::memcpy(out, samples_.data() + at * channels_, first * channels_ * sizeof(float));
  std::memcpy(out + first * channels_, samples_.data(), (n - first) * channels_ * sizeof(float));
  // Stored after the copies, with release, so a producer whose room() sees the new count cannot
  // overwrite frames still being copied.
  taken_.store(t + n, std::memory_order_release);
  return n;
}

size_t FrameRing::skip(size_t n) {
  const uint64_t t = taken_.load(std::memory_order_relaxed);
  n = std::min(n, static_cast<size_t>(written_.load(std::memory_order_acquire) - t));
  taken_.store(t + n, std::memory_order_release);
  return n;
}

}  // namespace sonavell::audio
