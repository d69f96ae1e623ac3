// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/history.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonavell::audio {

namespace {

std::atomic<uint64_t> nextSerial{1};

}  // namespace

History::History(DWORD channels)
    : channels_(channels),
      serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)),
      samples_(new std::atomic<float>[capacityFrames * channels]) {
  for (size_t i = 0; i < capacityFrames * channels; ++i)
    samples_[i].store(0.0f, std::memory_order_relaxed);
}

void History::announce(uint64_t end) { writing_.store(end, std::memory_order_relaxed); }

// The announcement is made before the first sample of an append is stored
// (release), so a reader whose acquire load saw any sample of it sees the
// announcement too.
bool History::intact(uint64_t end, size_t frames) const {
  return writing_.load(std::memory_order_relaxed) - end + frames <= capacityFrames;
}

std::optional<HistoryMark> History::mark() const {
  const uint64_t written = written_.load(std::memory_order_acquire);
  if (writing_.load(std::memory_order_relaxed) != written) return std::nullopt;
  return HistoryMark{serial_, written};
}

void History::append(const float* interleaved, size_t frames) {
  uint64_t at = written_.load(std::memory_order_relaxed);
  announce(at + frames);
  for (size_t f = 0; f < frames; ++f, ++at) {
    std::atomic<float>* slot = &samples_[(at % capacityFrames) * channels_];
    for (DWORD c = 0; c < channels_; ++c)
      slot[c].store(interleaved[f * channels_ + c], std::memory_order_release);
  }
  written_.store(at, std::memory_order_release);
}

void History::appendSilence(size_t frames) {
  const uint64_t start = written_.load(std::memory_order_relaxed);
  announce(start + frames);
  uint64_t at = start;
  for (size_t f = 0; f < std::min(frames, capacityFrames); ++f, ++at) {
    std::atomic<float>* slot = &samples_[(at % capacityFrames) * channels_];
    for (DWORD c = 0; c < channels_; ++c) slot[c].store(0.0f, std::memory_order_release);
  }
  written_.store(start + frames, std::memory_order_release);
}

void History::latest(float* out, size_t frames) const {
  frames = std::min(frames, capacityFrames);
  // The writer may lap the copy; a copy it overran is taken again. Writers
  // append about a block at a time, so a second pass is already rare.
  for (int attempt = 0;; ++attempt) {
    const uint64_t end = written_.load(std::memory_order_acquire);
    for (size_t f = 0; f < frames; ++f) {
      const uint64_t age = frames - f;  // 1 for the newest frame
      float* dst = out + f * channels_;
      if (age > end) {
        std::fill(dst, dst + channels_, 0.0f);
        continue;
      }
      const std::atomic<float>* slot = &samples_[((end - age) % capacityFrames) * channels_];
      for (DWORD c = 0; c < channels_; ++c) dst[c] = slot[c].load(std::memory_order_acquire);
    }
    if (intact(end, frames)) return;
    if (attempt == 3) {
      // A writer this fast keeps overrunning the oldest frames: those it
      // may have overwritten are given as silence, the rest stand.
      const uint64_t reach = writing_.load(std::memory_order_relaxed);
      const uint64_t lost = std::min<uint64_t>(reach - end + frames - capacityFrames, frames);
      std::fill(out, out + lost * channels_, 0.0f);
      return;
    }
  }
}

namespace {

DWORD measurePeak(const History& history, size_t frames, std::vector<float>& recent) {
  const DWORD channels = history.channels();
  recent.resize(frames * channels);
  history.latest(recent.data(), frames);
  float peak[2] = {0.0f, 0.0f};
  for (size_t f = 0; f < frames; ++f)
    for (DWORD c = 0; c < std::min<DWORD>(channels, 2); ++c)
      peak[c] = std::max(peak[c], std::fabs(recent[f * channels + c]));
  if (channels == 1) peak[1] = peak[0];
  auto scaled = [](float p) { return static_cast<DWORD>(std::min(p, 1.0f) * 32768.0f); };
  return scaled(peak[0]) | (scaled(peak[1]) << 16);
}

struct LastLevel {
  std::optional<HistoryMark> mark;
  size_t frames = 0;
  DWORD level = 0;
  std::vector<float> recent;  // kept, so a tick allocates nothing
};

}  // namespace

DWORD peakLevel(const History& history, size_t frames) {
  thread_local LastLevel last;
  const std::optional<HistoryMark> before = history.mark();
  if (before && last.mark == before && last.frames == frames) return last.level;
  const DWORD level = measurePeak(history, frames, last.recent);
  // Kept only when no append came in while the frames were read.
  last.mark = before && history.mark() == before ? before : std::nullopt;
  last.frames = frames;
  last.level = level;
  return level;
}

}  // namespace sonavell::audio
