// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/live_tap.h"

#include <cstring>

#include "platform/audio/core/push_stream.h"

namespace sonavell::audio {

void LiveTap::piece(const uint8_t* bytes, size_t length) {
  if (!hearing_) return;
  const std::shared_ptr<PushStream> stream = stream_.lock();
  if (!stream || stream->freed()) {
    end();
    return;
  }
  if (!stream->put(bytes, static_cast<DWORD>(length), true)) refused_ = true;
}

void LiveTap::callbackStarting(const uint8_t* block, size_t length) {
  block_ = block;
  blockLength_ = length;
  fed_ = false;
}

void LiveTap::callbackDone() {
  // A callback that no longer pushes into the stream ends the tap; the block
  // it was just given has been heard all the same, from its pieces.
  if (hearing_ && !fed_) end();
  const std::shared_ptr<PushStream> stream = stream_.lock();
  if (!stream || stream->freed()) end();
  hearing_ = !stream_.expired();
  refused_ = false;
  block_ = nullptr;
  blockLength_ = 0;
}

bool LiveTap::isTheBlock(const uint8_t* bytes, DWORD length) const {
  if (block_ == nullptr || length != blockLength_) return false;
  return bytes == block_ || std::memcmp(bytes, block_, length) == 0;
}

bool LiveTap::alreadyQueued(const std::shared_ptr<PushStream>& stream, const uint8_t* bytes,
                            DWORD length) {
  std::shared_ptr<PushStream> tapped = stream_.lock();
  if (tapped && tapped->freed()) {
    end();
    tapped.reset();
  }
  if (!tapped) {
    // The first stream fed with the block: tapped from the next block on.
    if (block_ != nullptr && !fed_ && isTheBlock(bytes, length)) {
      stream_ = stream;
      fed_ = true;
    }
    return false;
  }
  if (tapped != stream) return false;
  if (hearing_ && !fed_ && isTheBlock(bytes, length)) {
    fed_ = true;
    return true;
  }
  // Something else for the tapped stream: it is queued as it comes, after
  // this block's pieces, which were already heard; from here on the stream
  // hears only what the callback pushes.
  end();
  return false;
}

void LiveTap::end() {
  stream_.reset();
  hearing_ = false;
}

}  // namespace sonavell::audio
