// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl/sdl_converter.h"

#include <SDL.h>

#include <algorithm>

namespace sonavell::audio {
namespace {

// Passes float frames through one SDL audio stream, which changes their channel count and rate.
// newConverter() makes that stream and the converter owns it from then on; put() queues input, and
// get() and available() count converted bytes, not frames.
class SdlConverter final : public Converter {
 public:
  explicit SdlConverter(SDL_AudioStream* stream) : stream_(stream) {}
  ~SdlConverter() override { SDL_FreeAudioStream(stream_); }
  SdlConverter(const SdlConverter&) = delete;
  SdlConverter& operator=(const SdlConverter&) = delete;

  bool put(const float* frames, size_t bytes) override {
    return SDL_AudioStreamPut(stream_, frames, static_cast<int>(bytes)) == 0;
  }
  size_t get(float* out, size_t bytes) override {
    // SDL reports failure as -1, which the cast alone would turn into a huge size; clamped first,
    // it reads as 0 bytes.
    return static_cast<size_t>(
        std::max(0, SDL_AudioStreamGet(stream_, out, static_cast<int>(bytes))));
  }
  size_t available() const override {
    return static_cast<size_t>(std::max(0, SDL_AudioStreamAvailable(stream_)));
  }
  // Lets out the tail the resampler holds back while it expects more input.
  void flush() override { SDL_AudioStreamFlush(stream_); }
  void clear() override { SDL_AudioStreamClear(stream_); }

 private:
  SDL_AudioStream* stream_;
};

}  // namespace

std::unique_ptr<Converter> newConverter(const Format& format, DWORD outputRate) {
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(format.channels),
                                               static_cast<int>(format.rate), AUDIO_F32SYS, 2,
                                               static_cast<int>(outputRate));
  if (stream == nullptr) return nullptr;
  return std::make_unique<SdlConverter>(stream);
}

}  // namespace sonavell::audio
