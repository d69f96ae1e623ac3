// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One take's bytes: raw samples while a recording runs, a WAV image (header
// first) once completed.
//
// The storage is reserved once for the largest take and committed as it
// fills, so it never moves: the capture thread appends without a lock and
// without copying what is there, and the header is written into the 44 bytes
// kept free in front of the samples, so completing costs the same for any
// size. What an earlier, longer take left past a completed one is given back
// afterwards, a bounded step at a time (giveBackSome), so neither the stop
// nor the next start waits for the system to take back its memory.
//
// Threading: one writer at a time. append() runs on the capture thread while
// blocks come, and on the window thread for what is left once the capture
// closed; length() on any thread; everything else on the window thread while
// no capture writes into the take (empty before its first block goes in,
// complete after it closed).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "recorder/address_space.h"
#include "recorder/memory_room.h"
#include "recorder/wav_header.h"

namespace sonavell::recorder {

// The largest take: its image, header included, must still have a 32-bit
// length, which is 8 bytes less than the header's own fields could describe.
inline constexpr uint32_t kTakeMaxSampleBytes = 0xFFFFFFFFu - kWavHeaderBytes;

// Memory a take leaves free when it stops for lack of memory, so that the
// take can still be heard and saved (the save dialog, the preview's stream,
// the file's pages on their way to disk) and the window goes on.
inline constexpr uint64_t kTakeKeepsFree = uint64_t{16} << 20;

// Why a take took no more.
enum class TakeFull : uint8_t {
  no,
  wavLimit,  // its WAV image reached the largest a header can describe
  memory,    // memory, or the address space to hold it, ran out
};

// Of `left` bytes of free address space, what the take reserves: the rest
// of the program keeps some (threads' stacks, the preview, the dialogs).
size_t takeShareOf(size_t left);

class TakeBuffer {
 public:
  // `sampleByteLimit`: the most sample bytes a take holds (at most
  // kTakeMaxSampleBytes); tests use small ones.
  explicit TakeBuffer(uint32_t sampleByteLimit = kTakeMaxSampleBytes);
  ~TakeBuffer();
  TakeBuffer(const TakeBuffer&) = delete;
  TakeBuffer& operator=(const TakeBuffer&) = delete;

  // Starts a new take, length 0; the old one is gone. Its pages are written
  // over by the new take, and those the new take does not reach are given
  // back by giveBackSome once it is complete. The first take reserves its
  // address space here, unless `reserveNow` is false: then the first append
  // reserves it, on the writer's thread, sized by what is left then.
  void empty(bool reserveNow = true);
  // The writer (or the window thread while none writes): reserves the
  // take's address space if it has none yet, sized by what is left at this
  // moment. False, and the take full for lack of memory, when the system
  // grants too little.
  bool reserveIfNone();
  bool reserved() const { return space_.base != nullptr; }
  // The size of one frame of the coming recording (1 after empty()), so a
  // take cut short at its limit still ends on a whole frame.
  void setFrameBytes(uint32_t bytes) { frameBytes_ = bytes > 0 ? bytes : 1; }
  // Window thread, while no capture writes: the limits a take stops short
  // of, asked as the take grows past what earlier takes left in memory;
  // null: only what the system refuses stops it. The reservation, made at
  // the first take, also takes its size from here.
  void watchMemory(std::unique_ptr<MemoryRoom> room) { room_ = std::move(room); }
  // Adds a copy of the bytes at the end. False when the take is full (its
  // limit, or memory that would leave less than kTakeKeepsFree): the whole
  // frames that fitted are kept, and every later append is refused too.
  // Real-time safe apart from asking the memory room, committing memory
  // every few MiB, and a first take's reservation (empty(false)).
  bool append(const void* bytes, uint32_t length);
  // Sample bytes while raw, the image's length once complete. Every value
  // read is a whole number of appends whose bytes are in place.
  uint32_t length() const { return length_.load(std::memory_order_acquire); }
  // The raw samples, or the image once complete; null before the first take.
  const uint8_t* data() const;
  bool full() const { return full_.load(std::memory_order_relaxed); }
  // Why the raw take refused an append; TakeFull::no until then, and after
  // empty(). Any thread.
  TakeFull fullBecause() const { return fullBecause_.load(std::memory_order_relaxed); }
  bool completed() const { return completed_; }
  // Puts the header in front of the samples, in the same few steps for any
  // size and any earlier take. Does nothing to an empty or an already
  // completed take.
  void complete(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels);
  // One step of giving back what an earlier, longer take left past this
  // completed one: the rest of the large page the take ends in is cleared,
  // then at most `bytes` (at least one large page) of the memory after it
  // goes back to the system, from the far end down. True while more is
  // left. Does nothing unless the take is complete, so it never meets an
  // append; a new take stops it (and writes over what is left).
  bool giveBackSome(size_t bytes);
  // Bytes past the image that may still hold memory of an earlier take.
  size_t heldPastImage() const;
  // Gives all memory and address space back; the take reads as empty.
  void release();

 private:
  bool reserveSpace();
  bool roomFor(size_t from, size_t end);
  bool commitUpTo(size_t end);
  size_t wholePagesFrom(size_t end) const;

  const uint32_t limit_;
  Reservation space_;
  uint32_t capacity_ = 0;       // sample bytes the reservation can hold, at most limit_
  size_t committed_ = 0;        // bytes from the base that are committed; the writer's
  size_t written_ = 0;          // bytes from the base written by this or earlier takes
  size_t roomChecked_ = 0;      // bytes from the base the memory room was asked for; the writer's
  size_t earlierResident_ = 0;  // bytes from the base earlier takes left in memory
  std::unique_ptr<MemoryRoom> room_;
  bool reserveAtFirstAppend_ = false;  // empty(false) with no reservation yet
  bool pastCleared_ = false;  // the rest of the image's large page holds no earlier take
  uint32_t frameBytes_ = 1;
  std::atomic<uint32_t> length_{0};
  std::atomic<bool> full_{false};
  std::atomic<TakeFull> fullBecause_{TakeFull::no};
  bool completed_ = false;
};

}  // namespace sonavell::recorder
