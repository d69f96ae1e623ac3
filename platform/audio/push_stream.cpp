/*
 * Queues bytes in a vector behind a read offset: put() appends at the back, pull() converts whole
 * frames from the offset to floats and moves it on. Bytes pushed less bytes consumed equal what is
 * still queued, so whatever moves the offset or clears the queue also adds to the consumed count.
 * Each put() notes the lowest queue level, and the one that ends a window of a second or more
 * decides whether to skip a backlog.
 */
#include "platform/audio/push_stream.h"

#include <algorithm>

namespace sonavell::audio {

namespace {
constexpr auto backlogWindow = std::chrono::seconds(1);
constexpr DWORD backlogBoundMs = 80;  // a standing queue above this is skipped ...
constexpr DWORD backlogKeepMs = 20;   // ... down to this
}  // namespace

PushStream::PushStream(Format format, SDL_AudioStream* converter)
    : Stream(ChannelKind::pushStream, format, converter) {}

std::optional<DWORD> PushStream::put(const uint8_t* bytes, DWORD length) {
  std::lock_guard lock(renderMutex_);
  if (freed()) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  const size_t queuedBefore = queue_.size() - head_;
  // True at the first put only; later windows are started by skipStandingBacklog().
  if (windowPushed_ == 0 && windowStart_ == std::chrono::steady_clock::time_point{}) {
    windowStart_ = now;
    windowLowest_ = queuedBefore;
    windowConsumedAtStart_ = consumed_.load(std::memory_order_relaxed);
  }
  windowLowest_ = std::min(windowLowest_, queuedBefore);
  windowPushed_ += length;
  // Played bytes are erased only once they make up half the vector, so an erase never moves more
  // bytes than it frees.
  if (head_ > 0 && head_ >= queue_.size() / 2) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  queue_.insert(queue_.end(), bytes, bytes + length);
  pushed_.fetch_add(length, std::memory_order_relaxed);
  if (now - windowStart_ >= backlogWindow) skipStandingBacklog(now);
  return static_cast<DWORD>(queue_.size() - head_);
}

void PushStream::skipStandingBacklog(std::chrono::steady_clock::time_point now) {
  const QWORD played = consumed_.load(std::memory_order_relaxed) - windowConsumedAtStart_;
  // A live feed pushes about what was played: between half and five quarters
  // of it, to allow for the capture device's bursts. Anything faster is a
  // caller filling the queue ahead on purpose.
  const bool realTime = played > 0 && 2 * windowPushed_ >= played && 4 * windowPushed_ <= 5 * played;
  const size_t bytesPerMs = static_cast<size_t>(format().rate) * format().frameBytes() / 1000;
  // At 48000 Hz with 4-byte frames a millisecond is 192 bytes: a lowest level of 19200 (100 ms)
  // passes the bound of 15360, and 19200 - 3840 = 15360 bytes are skipped.
  if (realTime && windowLowest_ > backlogBoundMs * bytesPerMs) {
    const size_t frameBytes = format().frameBytes();
    // The queue may have drained below its lowest point at a push since.
    const size_t excess = std::min(windowLowest_, queue_.size() - head_) - std::min(windowLowest_, backlogKeepMs * bytesPerMs);
    // Whole frames only, or the next pull() would start in the middle of a frame and mix up the
    // channels.
    const size_t skip = excess / frameBytes * frameBytes;
    head_ += skip;
    consumed_.fetch_add(skip, std::memory_order_relaxed);
  }
  windowStart_ = now;
  windowPushed_ = 0;
  windowLowest_ = queue_.size() - head_;
  windowConsumedAtStart_ = consumed_.load(std::memory_order_relaxed);
}

size_t PushStream::pull(float* out, size_t frames) {
  const size_t frameBytes = format().frameBytes();
  const size_t available = (queue_.size() - head_) / frameBytes;
  const size_t n = std::min(frames, available);
  toFloat(format().type, queue_.data() + head_, n * format().channels, out);
  head_ += n * frameBytes;
  consumed_.fetch_add(n * frameBytes, std::memory_order_relaxed);
  return n;
}

void PushStream::rewind() {
  // Dropped bytes count as consumed: the position moves up to the length, not back to zero.
  consumed_.fetch_add(queue_.size() - head_, std::memory_order_relaxed);
  queue_.clear();
  head_ = 0;
}

std::optional<QWORD> PushStream::positionBytes() const { return consumed_.load(std::memory_order_relaxed); }

std::optional<QWORD> PushStream::lengthBytes() const { return pushed_.load(std::memory_order_relaxed); }

}  // namespace sonavell::audio
