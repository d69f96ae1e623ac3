// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl/sdl_output.h"

#include <SDL.h>

namespace sonavell::audio {

namespace {

// What the device holds and takes at a time: about 1.4 times this is the
// delay from the mix to a sound server's sink (8, 16 and 34 ms at 256, 512
// and 1024 frames), but each halving doubles the output thread's wake-ups,
// and at 512 a loaded machine already makes the server run dry now and then.
constexpr int bufferFrames = 1024;

class SdlOutput final : public OutputBackend {
 public:
  explicit SdlOutput(MixFunction mix) : mix_(mix) {}
  ~SdlOutput() override { close(); }

  bool open(const char* name, DWORD rate) {
    rate_ = rate;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = bufferFrames;
    want.callback = callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void close() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
  }

  size_t periodFrames() const override { return bufferFrames; }
  const char* name() const override { return "sdl"; }
  // SDL stops a device it lost (its server went away) for good.
  bool gone() const override {
    return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
  }
  DWORD rate() const override { return rate_; }

 private:
  static void callback(void* self, Uint8* bytes, int length) {
    const size_t frames = static_cast<size_t>(length) / (2 * sizeof(float));
    static_cast<SdlOutput*>(self)->mix_(reinterpret_cast<float*>(bytes), frames);
  }

  MixFunction mix_;
  DWORD rate_ = 0;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<OutputBackend> openSdlOutput(const char* name, DWORD rate, MixFunction mix) {
  auto output = std::make_unique<SdlOutput>(mix);
  if (!output->open(name, rate)) return nullptr;
  return output;
}

}  // namespace sonavell::audio
