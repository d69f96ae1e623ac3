// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/push_stream.h"

#include <algorithm>
#include <cstring>

namespace sonavell::audio {

namespace {
constexpr size_t queueSeconds = 10;
constexpr size_t queueMostSamples = size_t{8} << 20;  // 32 MiB of floats, whatever the layout

}  // namespace

size_t PushStream::capacityFrames(const Format& format) {
  return std::min<size_t>(size_t{format.rate} * queueSeconds, queueMostSamples / format.channels);
}

PushStream::PushStream(Format format, std::unique_ptr<Converter> channelMap, DWORD outputRate,
                       size_t outputPeriodFrames)
    : Stream(ChannelKind::pushStream, format, std::move(channelMap)),
      ring_(capacityFrames(format), format.channels),
      resampler_(format.channels, format.rate, outputRate),
      fill_(format.rate, outputPeriodFrames, resampler_.filterDelayFrames()) {}

std::optional<DWORD> PushStream::put(const uint8_t* bytes, DWORD length, bool live) {
  if (freed()) return std::nullopt;
  const std::lock_guard lock(pushMutex_);
  const size_t frameBytes = format().frameBytes();
  const size_t partial = partialBytes_.load(std::memory_order_relaxed);
  const size_t frames = (partial + length) / frameBytes;
  FillStep step;
  size_t ringQueued = 0;
  if (live && frames > 0) {
    live_.store(true, std::memory_order_release);
    // What the converter has taken but not yet played is queued as well.
    ringQueued = ring_.fill();
    const size_t queued = ringQueued + static_cast<size_t>(resampler_.heldFrames());
    step = fill_.next(queued, ranDry_.exchange(false, std::memory_order_acq_rel), frames);
    resampler_.setCorrection(step.correction);
  }
  const size_t needed = step.padFrames + frames;
  if (needed > ring_.room()) {
    // Nothing plays this stream's queue away. A live monitor goes on with
    // later blocks, whole frames still in step; any other feed may retry.
    if (!live) return std::nullopt;
    const size_t tail = (partial + length) % frameBytes;
    if (tail > 0) std::memcpy(partial_, bytes + length - tail, tail);
    // The frames are dropped: the length goes back to what was queued,
    // still never below what the output has played.
    length_.store(ring_.written() * frameBytes + tail, std::memory_order_release);
    partialBytes_.store(tail, std::memory_order_relaxed);
    return std::nullopt;
  }
  // Counted before the frames are: the output may play them at once, and
  // what it has played must never be found above what was queued.
  length_.fetch_add(length + step.padFrames * frameBytes, std::memory_order_release);
  if (step.dropFrames > 0)
    dropUpTo_.store(ring_.written() - ringQueued + std::min(step.dropFrames, ringQueued),
                    std::memory_order_release);
  queueSilence(step.padFrames);

  size_t at = 0;
  size_t whole = frames;
  if (partial > 0 && frames > 0) {
    // The first frame began in the last push.
    at = frameBytes - partial;
    std::memcpy(partial_ + partial, bytes, at);
    queue(partial_, 1);
    --whole;
  }
  queue(bytes + at, whole);
  at += whole * frameBytes;

  const size_t tail = (partial + length) - frames * frameBytes;
  if (tail > 0) std::memmove(partial_ + (frames == 0 ? partial : 0), bytes + at, length - at);
  partialBytes_.store(frames == 0 ? partial + length : tail, std::memory_order_relaxed);
  return queuedBytesPushing();
}

DWORD PushStream::queuedBytes() const {
  // Only a pushing thread moves the length, so a length read the same on
  // both sides of the position was the length when the position was read:
  // the pair is one moment's. A position read alone before the length (or
  // after it) is some other moment's, and a reader held up between the two
  // loads counted everything pushed and played meanwhile as still queued
  // (1.9 MB said of a queue a period long). Pushes are far apart next to
  // three loads, so the loop ends at once but when a push comes between.
  for (;;) {
    const uint64_t length = length_.load(std::memory_order_acquire);
    const uint64_t played = played_.load(std::memory_order_acquire);
    if (length_.load(std::memory_order_acquire) == length) return queuedBetween(length, played);
  }
}

DWORD PushStream::queuedBytesPushing() const {
  // Under pushMutex_ the length stands still; the position first, so that
  // the length is at least what had been queued when the output played
  // up to it.
  const uint64_t played = played_.load(std::memory_order_acquire);
  return queuedBetween(length_.load(std::memory_order_acquire), played);
}

DWORD PushStream::queuedBetween(uint64_t length, uint64_t played) {
  return static_cast<DWORD>(std::min<uint64_t>(length - std::min(length, played), 0xFFFFFFFEu));
}

void PushStream::publishPlayed() {
  // One value, worked out on the thread that moves both of its parts.
  const auto held = static_cast<uint64_t>(resampler_.heldFrames());
  const uint64_t taken = ring_.taken();
  played_.store((taken - std::min(taken, held)) * format().frameBytes(), std::memory_order_release);
}

void PushStream::queue(const uint8_t* bytes, size_t frames) {
  if (frames == 0) return;
  const size_t channels = format().channels;
  const FrameRing::Spans spans = ring_.reserve(frames);
  toFloat(format().type, bytes, spans.firstFrames * channels, spans.first);
  toFloat(format().type, bytes + spans.firstFrames * format().frameBytes(),
          spans.secondFrames * channels, spans.second);
  ring_.commit(frames);
}

void PushStream::queueSilence(size_t frames) {
  if (frames == 0) return;
  const size_t channels = format().channels;
  const FrameRing::Spans spans = ring_.reserve(frames);
  std::fill_n(spans.first, spans.firstFrames * channels, 0.0f);
  std::fill_n(spans.second, spans.secondFrames * channels, 0.0f);
  ring_.commit(frames);
}

size_t PushStream::pull(float* out, size_t frames) {
  const uint64_t dropUpTo = dropUpTo_.load(std::memory_order_acquire);
  if (const uint64_t taken = ring_.taken(); taken < dropUpTo)
    ring_.skip(static_cast<size_t>(dropUpTo - taken));
  const size_t made = resampler_.run(out, frames, [this](float* in, size_t n) {
    const size_t got = ring_.read(in, n);
    writableHistory().append(in, got);
    return got;
  });
  publishPlayed();
  return made;
}

void PushStream::starved() {
  if (live_.load(std::memory_order_acquire)) ranDry_.store(true, std::memory_order_release);
  // The converter has played all it held, and keeps only the last frame as
  // the left neighbour of the next: after the silence of the gap that frame
  // would be drawn into the first one heard again (on a disk capture the
  // last sound's echo came back amid the refill's silence). What follows a
  // gap starts afresh.
  resampler_.clear();
}

void PushStream::rewind() {
  ring_.skip(ring_.capacity());
  resampler_.clear();
  publishPlayed();
}

std::optional<QWORD> PushStream::positionBytes() const {
  return played_.load(std::memory_order_acquire);
}

std::optional<QWORD> PushStream::lengthBytes() const {
  return length_.load(std::memory_order_acquire);
}

}  // namespace sonavell::audio
