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

#include "platform/audio.h"

namespace sonavell::audio {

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
  std::unique_ptr<std::atomic<float>[]> samples_;
  std::atomic<uint64_t> written_{0};  // frames ever appended, whole
  std::atomic<uint64_t> writing_{0};  // frames appended once the append under way is done
};

// Peak of the newest `frames` frames: left in the low 16 bits, right in the
// high 16 bits (a mono channel's in both), each 0 to 32768.
DWORD peakLevel(const History& history, size_t frames);

}  // namespace sonavell::audio
