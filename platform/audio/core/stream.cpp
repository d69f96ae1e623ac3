// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/stream.h"

#include <algorithm>

#include "platform/audio/core/handles.h"
#include "platform/audio/core/output_mixer.h"
#include "platform/audio/core/sync.h"

namespace sonavell::audio {

Stream::Stream(ChannelKind kind, Format format, std::unique_ptr<Converter> converter)
    : Channel(kind, format), converter_(std::move(converter)) {}

Stream::~Stream() = default;

bool Stream::play(bool restart) {
  if (freed()) return false;
  // A stream that never ends and already plays is left as it is, without a
  // lock: the capture callback plays the live monitor on every block.
  if (!restart && !finite() && playing_.load(std::memory_order_acquire)) return true;
  if (restart) {
    std::lock_guard lock(renderMutex_);
    rewind();
    converter_->clear();
    sourceDone_ = false;
    flushedDry_ = false;
  }
  {
    // A stream that played to its end and is played again starts over its
    // drained converter.
    std::lock_guard lock(renderMutex_);
    if (sourceDone_ && converter_->available() == 0) sourceDone_ = false;
  }
  playing_.store(true, std::memory_order_release);
  if (startPlaying(shared_from_this())) return true;
  playing_.store(false, std::memory_order_release);
  return false;
}

bool Stream::pause() {
  if (freed()) return false;
  stopPlaying(this);
  playing_.store(false, std::memory_order_release);
  return true;
}

bool Stream::render(float* mix, size_t outFrames, float* scratch, DWORD outputRate) {
  std::lock_guard lock(renderMutex_);
  const size_t need = outFrames * 2 * sizeof(float);
  const DWORD channels = format().channels;
  constexpr size_t chunkFrames = 256;
  float pulled[chunkFrames * maxChannels];
  while (!sourceDone_ && converter_->available() < need) {
    const size_t n = pull(pulled, chunkFrames);
    if (n == 0) {
      // The resampler holds back up to a packet until more input comes: at
      // the end, or when a push stream runs dry, that tail must still sound.
      if (!flushedDry_) converter_->flush();
      flushedDry_ = true;
      sourceDone_ = finite();
      break;
    }
    flushedDry_ = false;
    converter_->put(pulled, n * channels * sizeof(float));
  }
  const size_t got = converter_->get(scratch, need);
  const size_t samples = got / sizeof(float);
  for (size_t i = 0; i < samples; ++i) mix[i] += scratch[i];
  if (got < need && !sourceDone_) {
    // Starved: silence is what is heard until more arrives.
    const size_t missing = (need - got) / (2 * sizeof(float));
    writableHistory().appendSilence(missing * format().rate / std::max<DWORD>(outputRate, 1));
    starved();
  }
  return sourceDone_ && converter_->available() == 0;
}

HSYNC Stream::addEndSync(SYNCPROC* proc, void* user) {
  const HSYNC sync = newHandle();
  if (sync == 0) return 0;
  std::lock_guard lock(syncMutex_);
  endSyncs_.push_back({sync, proc, user});
  return sync;
}

void Stream::postEndSyncs() {
  std::lock_guard lock(syncMutex_);
  for (const EndSync& s : endSyncs_) postSync(s.sync, handle(), 0, s.proc, s.user);
}

bool freeStream(DWORD handle) {
  auto channel = findChannel(handle);
  if (!channel || channel->kind() == ChannelKind::recording) return false;
  channel = unregisterChannel(handle);
  if (!channel) return false;  // freed meanwhile by another thread
  auto* stream = static_cast<Stream*>(channel.get());
  stream->markFreed();
  stopPlaying(stream);
  cancelSyncs(handle);
  forgetStream(handle);
  return true;
}

}  // namespace sonavell::audio
