// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A live monitor's rate converter: from the stream's rate to the output's,
// at a ratio that may be nudged while it plays (a capture clock that runs a
// little fast or slow against the output's).
//
// A band-limited converter (speexdsp's windowed-sinc resampler), so that a
// tone comes out as that tone alone: no image or alias of it above the
// noise of 16-bit sound, up to 0.45 of the lower of the two rates. Its
// filter looks a few dozen input frames ahead; those frames are held back
// (heldFrames() counts them, so the fill sees all the delay there is), and
// the output starts with the first frame given, not with the filter's
// silence. At equal rates, until it is first corrected, it copies its input
// exactly (a push stream at the output's rate plays its bytes as they are);
// the first correction hands over to the filter, primed with the frames
// just played so that none is lost, repeated or moved. The ratio glides with every change of the correction, which
// keeps the converter's phase: a change is heard only as the change of
// pitch it is.
//
// Threading: the output thread's alone, apart from heldFrames(),
// correction() and setCorrection(), which any thread may call. Nothing on
// the output thread allocates or locks: every table the converter can need
// is made when it is.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct SpeexResamplerState_;

namespace sonavell::audio {

class LiveResampler {
 public:
  // No capture clock is off by more than this against an output's; a
  // correction beyond it is taken as this.
  static constexpr double mostCorrection = 0.01;

  LiveResampler(size_t channels, double inputRate, double outputRate);
  ~LiveResampler();
  LiveResampler(const LiveResampler&) = delete;
  LiveResampler& operator=(const LiveResampler&) = delete;

  // Input frames per output frame are inputRate / outputRate × (1 + correction).
  // From the first correction other than none on, also at equal rates,
  // everything goes through the filter.
  void setCorrection(double correction) {
    correction_.store(correction, std::memory_order_relaxed);
    if (correction != 0.0) corrected_.store(true, std::memory_order_relaxed);
  }
  double correction() const { return correction_.load(std::memory_order_relaxed); }

  // Up to `frames` output frames into `out`, taking input from `read(float*
  // out, size_t n)`, which returns how many frames it gave (0: none now).
  // Fewer than `frames` only when the input ran out; the frames the filter
  // still looked ahead over are then played out first, as if silence came
  // after them: the output runs dry right after them, so whatever follows
  // comes after a gap anyway, and the converter starts afresh with it.
  template <typename Read>
  size_t run(float* out, size_t frames, Read&& read);

  // Input frames taken that are still to be heard, counting the fraction of
  // the one being played: the filter's look-ahead and what waits for it.
  double heldFrames() const { return held_.load(std::memory_order_relaxed); }
  // What the filter alone holds back, in input frames.
  size_t filterDelayFrames() const { return filterDelay_; }

  // Forgets what it holds: the next input starts afresh.
  void clear();

 private:
  static constexpr size_t chunkFrames = 256;

  // Sets the converter's ratio for `correction`, if that changed it.
  void follow(double correction);
  // Converts what is at hand into `out`; the output frames made.
  size_t convert(float* out, size_t frames);
  // Of `made` frames the converter put out at `out`, keeps those to be
  // heard (moved to the front) and counts them played; how many.
  size_t keep(float* out, size_t made);
  // Copies what is at hand into `out`, keeping the last frames copied.
  size_t copy(float* out, size_t frames);
  // Starts the filter on the frames copied last.
  void startFilter();
  // With no input at hand: up to `frames` output frames of what the filter
  // still holds, followed by silence; the converter starts afresh once all
  // of it is out.
  size_t drain(float* out, size_t frames);
  void publishHeld();

  const size_t channels_;
  const uint32_t inputRate_;
  const uint32_t outputRate_;
  const uint64_t den_;  // the ratio's denominator: fine enough for any correction
  SpeexResamplerState_* state_ = nullptr;
  size_t filterDelay_ = 0;
  std::atomic<double> correction_{0.0};
  std::atomic<bool> corrected_{false};
  std::atomic<double> held_{0.0};
  uint64_t num_ = 0;  // the ratio's numerator in effect
  // Input at hand not yet taken by the converter: in_[at_ .. frames_).
  std::vector<float> in_;
  const std::vector<float> silence_;
  // While copying: the frames copied last, primeFrames_ of them once that
  // many went by (the filter's look back and ahead). While filtering: the
  // output frames still to be thrown away (those of the frames it was
  // primed with, which were heard already).
  bool copying_ = false;
  size_t primeFrames_ = 0;
  std::vector<float> copied_;
  size_t copiedFrames_ = 0;
  size_t discard_ = 0;
  std::vector<float> scratch_;
  size_t frames_ = 0;
  size_t at_ = 0;
  // Input frames taken from `read` since the start, and how far into them
  // the output has played (the sum of each output frame's step).
  double taken_ = 0;
  double played_ = 0;
};

template <typename Read>
size_t LiveResampler::run(float* out, size_t frames, Read&& read) {
  size_t made = 0;
  while (made < frames) {
    if (at_ >= frames_) {
      at_ = 0;
      frames_ = read(in_.data(), chunkFrames);
      taken_ += static_cast<double>(frames_);
      if (frames_ == 0) {
        if (!copying_) made += drain(out + made * channels_, frames - made);
        break;
      }
    }
    if (copying_ && corrected_.load(std::memory_order_relaxed)) startFilter();
    if (discard_ == 0) follow(correction());
    made += copying_ ? copy(out + made * channels_, frames - made)
                     : convert(out + made * channels_, frames - made);
  }
  publishHeld();
  return made;
}

}  // namespace sonavell::audio
