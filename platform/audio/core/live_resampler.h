// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A live monitor's rate converter: from the stream's rate to the output's,
// at a ratio that may be nudged while it plays (a capture clock that runs a
// little fast or slow against the output's).
//
// Unlike a converter that works a packet at a time, it holds back at most
// the two frames its interpolation looks ahead (none at equal rates, and
// none once its input has run out), so a queue that the output finds
// short is really short, and every frame given is played once, in order.
// At equal rates and no correction it copies its input exactly.
//
// Cubic (Catmull-Rom) interpolation between the four frames around each
// output frame: smooth enough that a ratio change is heard only as the change
// of pitch it is, cheap enough for the output thread.
//
// Threading: the output thread's alone, apart from heldFrames() and
// setCorrection(), which any thread may call.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace sonavell::audio {

class LiveResampler {
 public:
  LiveResampler(size_t channels, double inputRate, double outputRate);

  // Input frames per output frame are inputRate / outputRate × (1 + correction).
  void setCorrection(double correction) {
    correction_.store(correction, std::memory_order_relaxed);
  }
  double correction() const { return correction_.load(std::memory_order_relaxed); }

  // Up to `frames` output frames into `out`, taking input from `read(float*
  // out, size_t n)`, which returns how many frames it gave (0: none now).
  // Fewer than `frames` only when the input ran out; its last frames are
  // then played too, as if the last one went on: the output runs dry right
  // after them, so whatever follows comes after a gap anyway.
  template <typename Read>
  size_t run(float* out, size_t frames, Read&& read);

  // Input frames taken that are still to be heard, counting the fraction of
  // the one being played.
  double heldFrames() const { return held_.load(std::memory_order_relaxed); }

  // Forgets what it holds: the next input starts afresh.
  void clear();

 private:
  static constexpr size_t chunkFrames = 256;
  // Frames the interpolation needs after the one being played.
  static constexpr size_t ahead = 2;

  // Moves what is still needed to the front of the buffer.
  void compact();
  // The frame at `at_` and `pos_`; neighbours past the last frame at hand
  // are the last frame.
  void interpolate(float* out) const;
  void publishHeld();

  const size_t channels_;
  const double nominalStep_;
  std::atomic<double> correction_{0.0};
  std::atomic<double> held_{0.0};
  // Input frames at hand: the one being played is at `at_`, `pos_` of the
  // way to the next.
  std::vector<float> in_;
  size_t frames_ = 0;
  size_t at_ = 0;
  double pos_ = 0;
};

template <typename Read>
size_t LiveResampler::run(float* out, size_t frames, Read&& read) {
  const double step = nominalStep_ * (1.0 + correction());
  size_t made = 0;
  while (made < frames) {
    // On a frame exactly (equal rates, no correction) only that frame is
    // needed; between two, the neighbours on both sides.
    if (at_ + (pos_ == 0.0 ? 0 : ahead) >= frames_) {
      compact();
      const size_t n = read(in_.data() + frames_ * channels_, chunkFrames);
      frames_ += n;
      if (n > 0) continue;
      if (at_ >= frames_) break;
    }
    interpolate(out + made * channels_);
    ++made;
    pos_ += step;
    const auto whole = static_cast<size_t>(pos_);
    at_ += whole;
    pos_ -= static_cast<double>(whole);
  }
  publishHeld();
  return made;
}

}  // namespace sonavell::audio
