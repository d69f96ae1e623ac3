// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A channel's most recent audio as floats, from which its level, sample data
// and FFT data are answered. One thread writes (the capture or the output
// callback), any thread reads; neither ever waits for the other.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/audio.h"

namespace sonavell::audio {

// Which frames a history holds: the same mark twice means the same frames,
// so what was worked out from them may be given again. Histories are told
// apart by a number no other history of the process ever has, since a new
// one may take the place of a freed one in memory.
struct HistoryMark {
  uint64_t history = 0;
  uint64_t written = 0;
  friend bool operator==(const HistoryMark&, const HistoryMark&) = default;
};

class History {
 public:
  static constexpr size_t capacityFrames = 8192;

  explicit History(DWORD channels);

  DWORD channels() const { return channels_; }

  // Writer side: one thread at a time.
  void append(const float* interleaved, size_t frames);
  void appendSilence(size_t frames);

  // Copies the newest `frames` frames (at most capacityFrames), oldest first,
  // into `out`; frames older than the channel's start read as silence, and
  // so do the oldest of them when the writer keeps lapping the copy. Every
  // frame given out is one the writer appended whole.
  void latest(float* out, size_t frames) const;

  // The mark of what the history holds now; nullopt while an append is
  // under way. A copy taken between two equal marks is whole.
  std::optional<HistoryMark> mark() const;

 private:
  // The writer announces how far it is about to write before it overwrites
  // a slot, and publishes the frames once they are whole: a reader that took
  // a copy checks against the announcement, which any slot it read from an
  // unfinished append is ordered after (the samples are stored with release
  // and loaded with acquire), so a frame overwritten under it is never
  // given out.
  void announce(uint64_t end);
  // Whether frames [end - frames, end) were intact while they were copied.
  bool intact(uint64_t end, size_t frames) const;

  DWORD channels_;
  uint64_t serial_;
  std::unique_ptr<std::atomic<float>[]> samples_;
  std::atomic<uint64_t> written_{0};  // frames ever appended, whole
  std::atomic<uint64_t> writing_{0};  // frames appended once the append under way is done
};

// Peak of the newest `frames` frames: left in the low 16 bits, right in the
// high 16 bits (a mono channel's in both), each 0 to 32768.
// Asked again of the same frames on the same thread, the level is given
// from the last time: the window asks on every 30 ms tick, and the history
// changes only once a block.
DWORD peakLevel(const History& history, size_t frames);

}  // namespace sonavell::audio
