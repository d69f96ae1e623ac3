// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/take_buffer.h"

#include <algorithm>
#include <cstring>

namespace sonavell::recorder {
namespace {

// Memory is committed in steps this large: few enough system calls on the
// capture thread (one every ~24 s of CD-quality stereo), little waste.
constexpr size_t kCommitStep = size_t{4} << 20;
// The system's large page on the machines this runs on; the reservation asks
// for large pages (address_space_posix.cpp).
constexpr size_t kLargePage = size_t{2} << 20;
// Below this much address space a take is not worth starting.
constexpr size_t kSmallestReservation = size_t{1} << 20;

// What of the free address space the rest of the program keeps at most:
// room for the threads of a preview and of the save dialog (8 MiB of stack
// each), whose creation fails once it is gone, and their buffers.
constexpr size_t kAddressSpaceKeptFree = size_t{32} << 20;
// How close the search for the largest reservation the system grants comes.
constexpr size_t kReservationPrecision = size_t{1} << 20;

size_t roundUp(size_t v, size_t step) { return (v + step - 1) / step * step; }

// The largest reservation of at most `want` bytes the system grants, found
// by halving the interval to within kReservationPrecision; 0 when not even
// `smallest` is granted.
size_t largestGrantable(size_t want, size_t smallest) {
  size_t granted = 0, refused = want + 1;
  for (size_t size = want; refused - granted > kReservationPrecision;
       size = granted + (refused - granted) / 2) {
    Reservation r = reserve(size);
    if (r.base) {
      granted = size;
      unreserve(r);
    } else {
      refused = size;
    }
    if (refused <= smallest) return 0;
  }
  return granted;
}

}  // namespace

size_t takeShareOf(size_t left) { return left - std::min(left / 2, kAddressSpaceKeptFree); }

TakeBuffer::TakeBuffer(uint32_t sampleByteLimit)
    : limit_(std::min(sampleByteLimit, kTakeMaxSampleBytes)) {}

TakeBuffer::~TakeBuffer() { release(); }

bool TakeBuffer::reserveSpace() {
  // The whole largest take at once; where the system grants less address
  // space, a smaller take that stops itself at its end, as large as the
  // system allows less what the rest of the program keeps.
  const size_t want = size_t{kWavHeaderBytes} + limit_;
  const size_t smallest = std::min(kSmallestReservation, want);
  const std::optional<uint64_t> left = room_ ? room_->addressSpaceLeft() : std::nullopt;
  size_t size = left ? std::min<uint64_t>(want, takeShareOf(static_cast<size_t>(*left))) : want;
  if (size >= smallest) space_ = reserve(size);
  if (!space_.base) {
    size = takeShareOf(largestGrantable(want, smallest));
    if (size >= smallest) space_ = reserve(size);
  }
  if (!space_.base) return false;
  capacity_ = static_cast<uint32_t>(std::min<size_t>(limit_, space_.size - kWavHeaderBytes));
  return true;
}

void TakeBuffer::empty(bool reserveNow) {
  // The last take's pages stay and the new one is written over them: fresh
  // pages would first have to be cleared by the system, which costs about
  // as much as the copy itself. What the new take does not reach is cleared
  // and given back when it completes.
  written_ = std::max<size_t>(written_, completed_ ? length() : kWavHeaderBytes + length());
  frameBytes_ = 1;
  completed_ = false;
  // What earlier takes left in memory costs nothing more when written over.
  earlierResident_ = written_ / pageSize() * pageSize();
  roomChecked_ = earlierResident_;
  length_.store(0, std::memory_order_release);
  fullBecause_.store(TakeFull::no, std::memory_order_relaxed);
  full_.store(false, std::memory_order_relaxed);
  reserveAtFirstAppend_ = !reserveNow;
  if (reserveNow) reserveIfNone();
}

bool TakeBuffer::reserveIfNone() {
  reserveAtFirstAppend_ = false;
  if (space_.base) return true;
  if (reserveSpace()) return true;
  fullBecause_.store(TakeFull::memory, std::memory_order_relaxed);
  full_.store(true, std::memory_order_relaxed);
  return false;
}

// Asked a commit step ahead, so the memory room's files are read once in a
// few MiB; near the end a block at a time, so the take stops no sooner than
// it must. What is new to memory is what lies past both the bytes written
// so far and what earlier takes left there.
bool TakeBuffer::roomFor(size_t from, size_t end) {
  if (end <= roomChecked_ || !room_) return true;
  const uint64_t room = room_->available();
  if (room == kNoMemoryLimit) return true;
  const size_t resident = std::max(from, earlierResident_);
  for (const size_t to :
       {std::min(roundUp(end, kCommitStep), space_.size), roundUp(end, pageSize())})
    if (room >= kTakeKeepsFree && room - kTakeKeepsFree >= to - std::min(to, resident)) {
      roomChecked_ = to;
      return true;
    }
  return false;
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
  if (full_.load(std::memory_order_relaxed)) return false;
  // Without a take begun (none yet, or released) there is nothing to add to.
  if (!space_.base && !(reserveAtFirstAppend_ && reserveIfNone())) return false;
  const uint32_t held = length_.load(std::memory_order_relaxed);  // only this thread writes it
  const size_t from = size_t{kWavHeaderBytes} + held;
  uint32_t fits = std::min(length, capacity_ - held);
  // A reservation the address space cut short ends the take for lack of
  // memory; only the largest one ends it at the WAV limit.
  TakeFull why = fits == length        ? TakeFull::no
                 : capacity_ == limit_ ? TakeFull::wavLimit
                                       : TakeFull::memory;
  if (!roomFor(from, from + fits)) {
    fits =
        static_cast<uint32_t>(std::min<size_t>(fits, roomChecked_ - std::min(roomChecked_, from)));
    why = TakeFull::memory;
  }
  if (!commitUpTo(from + fits)) {
    fits = static_cast<uint32_t>(std::min<size_t>(fits, committed_ - std::min(committed_, from)));
    why = TakeFull::memory;
  }
  if (why != TakeFull::no) fits -= fits % frameBytes_;
  if (fits > 0) std::memcpy(space_.base + from, bytes, fits);
  // Published after the bytes are in place: a reader never sees a length
  // whose bytes are not there yet.
  length_.store(held + fits, std::memory_order_release);
  if (why != TakeFull::no) {
    fullBecause_.store(why, std::memory_order_relaxed);
    full_.store(true, std::memory_order_relaxed);
  }
  return why == TakeFull::no;
}

size_t TakeBuffer::wholePagesFrom(size_t end) const {
  return std::min(roundUp(end, kLargePage), committed_);
}

bool TakeBuffer::giveBackSome(size_t bytes) {
  if (!completed_) return false;
  const size_t end = length();
  // Whatever of an earlier take lies in the large page this take ends in is
  // cleared by hand, since giving back part of a large page would split it;
  // the large pages after it are given back whole, the farthest first.
  const size_t floor = std::max(end, wholePagesFrom(end));
  if (!pastCleared_) {
    std::memset(space_.base + end, 0, std::min(written_, floor) - end);
    pastCleared_ = true;
  }
  if (written_ <= floor) return false;
  const size_t top = roundUp(written_, pageSize());
  const size_t step = std::max(kLargePage, bytes / kLargePage * kLargePage);
  const size_t from = top - floor > step ? (top - step) / kLargePage * kLargePage : floor;
  discard(space_, std::max(from, floor), top);
  written_ = std::max(from, floor);
  return written_ > floor;
}

size_t TakeBuffer::heldPastImage() const {
  const size_t end = completed_ ? length() : size_t{kWavHeaderBytes} + length();
  return written_ > end ? written_ - end : 0;
}

const uint8_t* TakeBuffer::data() const {
  if (!space_.base) return nullptr;
  return completed_ ? space_.base : space_.base + kWavHeaderBytes;
}

void TakeBuffer::complete(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels) {
  const uint32_t samples = length();
  if (completed_ || samples == 0) return;
  writeWavHeader(space_.base, samples, sampleRate, bitsPerSample, channels);
  // The capture has closed: this thread may take over the writer's extent.
  written_ = std::max(written_, size_t{kWavHeaderBytes} + samples);
  pastCleared_ = false;
  completed_ = true;
  full_.store(true, std::memory_order_relaxed);  // an image takes no more samples
  length_.store(samples + kWavHeaderBytes, std::memory_order_release);
}

void TakeBuffer::release() {
  unreserve(space_);
  reserveAtFirstAppend_ = false;
  committed_ = 0;
  written_ = 0;
  roomChecked_ = 0;
  earlierResident_ = 0;
  capacity_ = 0;
  completed_ = false;
  length_.store(0, std::memory_order_release);
  full_.store(false, std::memory_order_relaxed);
  fullBecause_.store(TakeFull::no, std::memory_order_relaxed);
}

}  // namespace sonavell::recorder
