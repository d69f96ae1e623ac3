// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/push_stream.h"

#include <algorithm>
#include <cstring>

namespace sonavell::audio {

namespace {
constexpr size_t queueSeconds = 10;
constexpr size_t queueMostSamples = size_t{8} << 20;  // 32 MiB of floats, whatever the layout

// A block longer than this is queued as it is, never stretched.
size_t stretchableFrames(const Format& format) { return format.rate / 2; }

float* frameAt(const FrameRing::Spans& spans, size_t frame, size_t channels) {
  return frame < spans.firstFrames ? spans.first + frame * channels
                                   : spans.second + (frame - spans.firstFrames) * channels;
}
}  // namespace

size_t PushStream::capacityFrames(const Format& format) {
  return std::min<size_t>(size_t{format.rate} * queueSeconds, queueMostSamples / format.channels);
}

PushStream::PushStream(Format format, std::unique_ptr<Converter> converter,
                       size_t outputPeriodFrames)
    : Stream(ChannelKind::pushStream, format, std::move(converter)),
      ring_(capacityFrames(format), format.channels),
      fill_(format.rate, outputPeriodFrames),
      block_(stretchableFrames(format) * format.channels) {}

std::optional<DWORD> PushStream::put(const uint8_t* bytes, DWORD length, bool live) {
  if (freed()) return std::nullopt;
  const std::lock_guard lock(pushMutex_);
  const size_t frameBytes = format().frameBytes();
  const size_t partial = partialBytes_.load(std::memory_order_relaxed);
  const size_t frames = (partial + length) / frameBytes;
  FillStep step;
  size_t queued = 0;
  if (live && frames > 0) {
    live_.store(true, std::memory_order_release);
    queued = ring_.fill();
    step = fill_.next(queued, ranDry_.exchange(false, std::memory_order_acq_rel), frames);
  }
  const size_t needed =
      step.padFrames + frames + static_cast<size_t>(std::max(step.stretchFrames, 0L));
  if (needed > ring_.room()) {
    // Nothing plays this stream's queue away. A live monitor goes on with
    // later blocks, whole frames still in step; any other feed may retry.
    if (!live) return std::nullopt;
    const size_t tail = (partial + length) % frameBytes;
    if (tail > 0) std::memcpy(partial_, bytes + length - tail, tail);
    partialBytes_.store(tail, std::memory_order_relaxed);
    return std::nullopt;
  }
  if (step.dropFrames > 0)
    dropUpTo_.store(ring_.written() - queued + step.dropFrames, std::memory_order_release);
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
  if (step.stretchFrames != 0 && whole > 1 && whole <= stretchableFrames(format()))
    queueStretched(bytes + at, whole,
                   static_cast<size_t>(static_cast<long>(whole) + step.stretchFrames));
  else
    queue(bytes + at, whole);
  at += whole * frameBytes;

  const size_t tail = (partial + length) - frames * frameBytes;
  if (tail > 0) std::memmove(partial_ + (frames == 0 ? partial : 0), bytes + at, length - at);
  partialBytes_.store(frames == 0 ? partial + length : tail, std::memory_order_relaxed);
  return queuedBytes();
}

DWORD PushStream::queuedBytes() const {
  return static_cast<DWORD>(std::min<QWORD>(*lengthBytes() - *positionBytes(), 0xFFFFFFFEu));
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

// Resamples the block from `frames` to `into` frames by straight lines
// between neighbours: its first and last frames stay as they are, so the
// block still meets the ones around it.
void PushStream::queueStretched(const uint8_t* bytes, size_t frames, size_t into) {
  const size_t channels = format().channels;
  toFloat(format().type, bytes, frames * channels, block_.data());
  const FrameRing::Spans spans = ring_.reserve(into);
  const double step = static_cast<double>(frames - 1) / static_cast<double>(into - 1);
  for (size_t j = 0; j < into; ++j) {
    const double x = static_cast<double>(j) * step;
    const size_t i0 = std::min(static_cast<size_t>(x), frames - 1);
    const size_t i1 = std::min(i0 + 1, frames - 1);
    const auto f = static_cast<float>(x - static_cast<double>(i0));
    const float* a = block_.data() + i0 * channels;
    const float* b = block_.data() + i1 * channels;
    float* out = frameAt(spans, j, channels);
    for (size_t c = 0; c < channels; ++c) out[c] = a[c] + (b[c] - a[c]) * f;
  }
  ring_.commit(into);
}

size_t PushStream::pull(float* out, size_t frames) {
  const uint64_t dropUpTo = dropUpTo_.load(std::memory_order_acquire);
  if (const uint64_t taken = ring_.taken(); taken < dropUpTo)
    ring_.skip(static_cast<size_t>(dropUpTo - taken));
  return ring_.read(out, frames);
}

void PushStream::starved() {
  if (live_.load(std::memory_order_acquire)) ranDry_.store(true, std::memory_order_release);
}

void PushStream::rewind() { ring_.skip(ring_.capacity()); }

std::optional<QWORD> PushStream::positionBytes() const {
  return ring_.taken() * format().frameBytes();
}

std::optional<QWORD> PushStream::lengthBytes() const {
  return ring_.written() * format().frameBytes() + partialBytes_.load(std::memory_order_relaxed);
}

}  // namespace sonavell::audio
