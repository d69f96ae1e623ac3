// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl/sdl_capture.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>

#include "platform/audio/sdl/capture_pacing.h"

namespace sonavell::audio {

namespace {

SDL_AudioFormat sdlFormat(SampleType type) {
  switch (type) {
    case SampleType::u8: return AUDIO_U8;
    case SampleType::s16: return AUDIO_S16LSB;
    case SampleType::f32: return AUDIO_F32LSB;
  }
  return AUDIO_S16LSB;
}

std::chrono::microseconds durationOf(size_t frames, DWORD rate) {
  return std::chrono::microseconds(static_cast<std::int64_t>(frames) * 1000000 / rate);
}

class SdlCapture final : public CaptureDevice {
 public:
  SdlCapture(const CaptureRequest& request, PieceFunction piece, void* user)
      : piece_(piece),
        user_(user),
        blockTime_(durationOf(request.blockFrames, request.format.rate)),
        pieceTime_(durationOf(request.pieceFrames, request.format.rate)),
        eachPiece_(request.eachPiece) {}
  ~SdlCapture() override { close(); }

  bool open(const CaptureRequest& request);
  void close() override;
  void pause(bool paused) override;
  // SDL stops a device that went away and never starts it again.
  bool gone() const override { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }
  const char* name() const override { return "sdl"; }

 private:
  static void captured(void* self, Uint8* bytes, int length);

  const PieceFunction piece_;
  void* const user_;
  const std::chrono::microseconds blockTime_;
  const std::chrono::microseconds pieceTime_;
  CapturePacer pacer_;
  bool paced_ = false;
  bool eachPiece_;  // SDL's thread's while open
  SDL_AudioDeviceID device_ = 0;
};

bool SdlCapture::open(const CaptureRequest& request) {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(request.format.rate);
  want.format = sdlFormat(request.format.type);
  want.channels = static_cast<Uint8>(request.format.channels);
  // SDL converts from whatever the device gives, since no change to this
  // layout is allowed.
  want.samples = static_cast<Uint16>(request.pieceFrames);
  want.callback = captured;
  want.userdata = this;
  paced_ = request.pacedReads;
  pacer_.rearm(!paced_ ? std::chrono::microseconds(0) : eachPiece_ ? pieceTime_ : blockTime_);
  // A live monitor's pieces are read late (late_reads.h).
  if (eachPiece_) pacer_.setBlock(pieceTime_, true);
  SDL_AudioSpec have{};
  device_ =
      SDL_OpenAudioDevice(request.sdlName ? request.sdlName->c_str() : nullptr, 1, &want, &have, 0);
  if (device_ == 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlCapture::close() {
  pacer_.stop();
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlCapture::pause(bool paused) {
  if (paused) pacer_.stop();
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlCapture::captured(void* self, Uint8* bytes, int length) {
  auto* me = static_cast<SdlCapture*>(self);
  const CapturePacer::Clock::time_point arrived = CapturePacer::Clock::now();
  const AfterPiece after =
      length > 0 ? me->piece_(me->user_, bytes, static_cast<size_t>(length)) : AfterPiece{};
  // Without a live monitor the pieces of a block may pile up and be read at
  // once; a tapped one wants each as soon as it is there.
  if (after.eachPiece != me->eachPiece_) {
    me->eachPiece_ = after.eachPiece;
    me->pacer_.setBlock(after.eachPiece ? me->pieceTime_ : me->blockTime_, after.eachPiece);
  }
  if (after.eachPiece || after.completedBlock) me->pacer_.afterBlock(arrived);
}

}  // namespace

std::unique_ptr<CaptureDevice> openSdlCapture(const CaptureRequest& request, PieceFunction piece,
                                              void* user) {
  auto device = std::make_unique<SdlCapture>(request, piece, user);
  if (!device->open(request)) return nullptr;
  return device;
}

}  // namespace sonavell::audio
