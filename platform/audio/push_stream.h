// A push stream: plays the bytes queued on it, in order.
//
// A live monitor feeds one in real time from the capture callback; if its
// queue ever holds a standing backlog (a burst from the capture device at
// start, or the capture clock running ahead of the output's), the monitor
// would lag for good. So while the stream is fed at about the rate it plays,
// a backlog that never drains below a bound for a whole second is skipped.
// Data pushed faster than real time (a whole buffer at once) is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/audio/stream.h"

namespace sonavell::audio {

class PushStream final : public Stream {
 public:
  PushStream(Format format, SDL_AudioStream* converter);

  // Queues whole and partial frames; a partial frame waits for the rest.
  // Returns the bytes now queued, or nullopt when the stream is freed.
  std::optional<DWORD> put(const uint8_t* bytes, DWORD length);

  std::optional<QWORD> positionBytes() const override;  // bytes played or skipped
  std::optional<QWORD> lengthBytes() const override;    // bytes ever queued

 protected:
  size_t pull(float* out, size_t frames) override;
  bool finite() const override { return false; }
  void rewind() override;

 private:
  void skipStandingBacklog(std::chrono::steady_clock::time_point now);

  // All guarded by renderMutex_.
  std::vector<uint8_t> queue_;
  size_t head_ = 0;
  std::atomic<QWORD> pushed_{0};
  std::atomic<QWORD> consumed_{0};  // played or skipped
  std::chrono::steady_clock::time_point windowStart_{};
  QWORD windowPushed_ = 0;
  QWORD windowConsumedAtStart_ = 0;
  size_t windowLowest_ = 0;
};

}  // namespace sonavell::audio
