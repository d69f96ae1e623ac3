#include "recorder/take_buffer.h"

#include <algorithm>
#include <cstring>

namespace sonavell::recorder {
namespace {

// Memory is committed in steps this large: few enough system calls on the
// capture thread (one every ~24 s of CD-quality stereo), little waste.
constexpr size_t kCommitStep = size_t{4} << 20;
// Below this much address space a take is not worth starting.
constexpr size_t kSmallestReservation = size_t{1} << 20;

size_t roundUp(size_t v, size_t step) { return (v + step - 1) / step * step; }

}  // namespace

TakeBuffer::TakeBuffer(uint32_t sampleByteLimit)
    : limit_(std::min(sampleByteLimit, kTakeMaxSampleBytes)) {}

TakeBuffer::~TakeBuffer() { release(); }

bool TakeBuffer::reserveSpace() {
  // The whole largest take at once; where the system grants less address
  // space, a smaller take that stops itself at its end.
  size_t want = size_t{kWavHeaderBytes} + limit_;
  for (; !space_.base && want >= std::min(kSmallestReservation, size_t{kWavHeaderBytes} + limit_);
       want /= 2) {
    space_ = reserve(want);
  }
  if (!space_.base) return false;
  capacity_ = static_cast<uint32_t>(
      std::min<size_t>(limit_, space_.size - kWavHeaderBytes));
  return true;
}

void TakeBuffer::empty() {
  decommit(space_, committed_);
  committed_ = 0;
  frameBytes_ = 1;
  completed_ = false;
  length_.store(0, std::memory_order_release);
  full_.store(!space_.base && !reserveSpace(), std::memory_order_relaxed);
}

bool TakeBuffer::commitUpTo(size_t end) {
  if (end <= committed_) return true;
  size_t target = std::min(roundUp(end, kCommitStep), space_.size);
  if (!commit(space_, committed_, target)) {
    target = roundUp(end, pageSize());  // the step was too much: just this block
    if (!commit(space_, committed_, target)) return false;
  }
  committed_ = target;
  return true;
}

bool TakeBuffer::append(const void* bytes, uint32_t length) {
  if (full_.load(std::memory_order_relaxed) || !space_.base) return false;
  const uint32_t held = length_.load(std::memory_order_relaxed);  // only this thread writes it
  uint32_t fits = std::min(length, capacity_ - held);
  bool room = fits == length;
  if (!commitUpTo(size_t{kWavHeaderBytes} + held + fits)) {
    fits = static_cast<uint32_t>(
        std::min<size_t>(fits, committed_ - std::min<size_t>(committed_, kWavHeaderBytes + held)));
    room = false;
  }
  if (!room) fits -= fits % frameBytes_;
  if (fits > 0) std::memcpy(space_.base + kWavHeaderBytes + held, bytes, fits);
  // Published after the bytes are in place: a reader never sees a length
  // whose bytes are not there yet.
  length_.store(held + fits, std::memory_order_release);
  if (!room) full_.store(true, std::memory_order_relaxed);
  return room;
}

const uint8_t* TakeBuffer::data() const {
  if (!space_.base) return nullptr;
  return completed_ ? space_.base : space_.base + kWavHeaderBytes;
}

void TakeBuffer::complete(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels) {
  const uint32_t samples = length();
  if (completed_ || samples == 0) return;
  writeWavHeader(space_.base, samples, sampleRate, bitsPerSample, channels);
  completed_ = true;
  full_.store(true, std::memory_order_relaxed);  // an image takes no more samples
  length_.store(samples + kWavHeaderBytes, std::memory_order_release);
}

void TakeBuffer::release() {
  unreserve(space_);
  committed_ = 0;
  capacity_ = 0;
  completed_ = false;
  length_.store(0, std::memory_order_release);
  full_.store(false, std::memory_order_relaxed);
}

}  // namespace sonavell::recorder
