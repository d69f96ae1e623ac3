// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A recording's live tap: the push stream its capture callback feeds with
// the very blocks it is given hears each piece of a block as the capture
// device delivers it, instead of the whole block once it is complete. A
// 100 ms block would otherwise hold every sample of a live monitor back by
// up to a block; a piece holds it back by a piece.
//
// The callback goes on pushing its blocks as before, and the push of a block
// that the stream has already heard piece by piece queues nothing again. The
// stream fed with the block becomes the tap from the next block on (the
// pieces of the block being handed over are gone by then); only the first
// stream fed in a callback is tapped, any other is pushed as usual. Whatever
// the callback does that is not feeding that stream its block one to one
// (pushing something else into it, not pushing into it, freeing it) ends the
// tap, and the stream is fed by the callback's pushes alone again.
//
// Threading: the capture thread's alone (the pieces arrive there, the
// callback runs there). Nothing here allocates, locks or logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio.h"

namespace sonavell::audio {

class PushStream;

class LiveTap {
 public:
  // A piece of the block being assembled, as it arrives.
  void piece(const uint8_t* bytes, size_t length);

  // Around one run of the capture callback with `block`.
  void callbackStarting(const uint8_t* block, size_t length);
  void callbackDone();

  // A push of `bytes` into `stream` from inside the callback: true when the
  // stream has already heard them piece by piece, and they must not be
  // queued again.
  bool alreadyQueued(const std::shared_ptr<PushStream>& stream, const uint8_t* bytes, DWORD length);
  // Whether every piece of this block found room in the stream's queue.
  bool heardWhole() const { return !refused_; }

  // Whether the pieces go to a stream now.
  bool hearing() const { return hearing_; }

 private:
  void end();
  bool isTheBlock(const uint8_t* bytes, DWORD length) const;

  std::weak_ptr<PushStream> stream_;
  bool hearing_ = false;  // this block's pieces go to stream_ as they come
  bool refused_ = false;  // one of this block's pieces found no room

  // During one callback.
  const uint8_t* block_ = nullptr;
  size_t blockLength_ = 0;
  bool fed_ = false;  // stream_ was given this block
};

}  // namespace sonavell::audio
