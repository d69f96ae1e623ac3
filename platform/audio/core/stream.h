// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A stream that plays through the output mixer: the common part of push and
// memory streams. The mixer pulls the stream's frames on the output thread,
// converts them to the output's layout and keeps them in the history as what
// is heard now.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/core/channel.h"
#include "platform/audio/core/converter.h"

namespace sonavell::audio {

class Stream : public Channel, public std::enable_shared_from_this<Stream> {
 public:
  Stream(ChannelKind kind, Format format, std::unique_ptr<Converter> converter);
  ~Stream() override;

  bool play(bool restart) override;
  bool pause() override;
  bool live() const override { return playing_.load(std::memory_order_acquire); }

  // Once freed, the stream refuses to play or take data, whoever still holds it.
  void markFreed() { freed_.store(true, std::memory_order_release); }
  bool freed() const { return freed_.load(std::memory_order_acquire); }
  // False when SDL could not make the stream's converter.
  bool converts() const { return converter_ != nullptr; }

  // Adds `outFrames` stereo frames at the output rate into `mix`, using
  // `scratch` (as large as `mix`). On the output thread only. True when the
  // stream has played to its end.
  bool render(float* mix, size_t outFrames, float* scratch, DWORD outputRate);
  void stoppedByMixer() { playing_.store(false, std::memory_order_release); }
  // Whether the stream plays to an end of its own (a memory stream).
  bool endsByItself() const { return finite(); }
  // Whether it is a live monitor, which hears every frame the output holds
  // back. Any thread.
  virtual bool liveMonitor() const { return false; }

  HSYNC addEndSync(SYNCPROC* proc, void* user);
  // Hands every end sync to the sync thread.
  void postEndSyncs();

 protected:
  // Up to `frames` frames of the stream's own channels as floats, at the
  // rate its converter takes, under renderMutex_; what is taken of the
  // stream's own audio goes into its history. Zero: nothing there now (a
  // push stream) or the end (a finite stream).
  virtual size_t pull(float* out, size_t frames) = 0;
  virtual bool finite() const = 0;
  // Back to the beginning, under renderMutex_.
  virtual void rewind() = 0;
  // The output found too little to play for a whole period, under renderMutex_.
  virtual void starved() {}

  std::mutex renderMutex_;

 private:
  struct EndSync {
    HSYNC sync;
    SYNCPROC* proc;
    void* user;
  };

  std::unique_ptr<Converter> converter_;  // guarded by renderMutex_
  bool sourceDone_ = false;               // guarded by renderMutex_
  bool flushedDry_ = false;               // guarded by renderMutex_
  std::atomic<bool> playing_{false};
  std::atomic<bool> freed_{false};
  std::mutex syncMutex_;
  std::vector<EndSync> endSyncs_;  // guarded by syncMutex_
};

// Frees a stream: out of the handle table and the mixer, its syncs cancelled.
// False when the handle names no stream.
bool freeStream(DWORD handle);

}  // namespace sonavell::audio
