#include "platform/audio/recording.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/audio/devices.h"

namespace sonavell::audio {

namespace {

// How often the watcher looks at the device: a gone device is noticed, and
// one that is back again opened, within this time.
constexpr std::chrono::milliseconds watchPeriod{200};

// The recording whose callback runs on this thread, if any.
thread_local Recording* callbackOf = nullptr;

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

}  // namespace

bool insideCaptureCallback() { return callbackOf != nullptr; }

LiveTap* captureCallbackTap() { return callbackOf != nullptr ? &callbackOf->tap() : nullptr; }

Recording::Recording(Format format, std::optional<std::string> device, RECORDPROC* proc, void* user,
                     bool reopenOnPause, bool pacedReads)
    : Channel(ChannelKind::recording, format),
      device_(std::move(device)),
      proc_(proc),
      user_(user),
      reopenOnPause_(reopenOnPause),
      pacedReads_(pacedReads),
      blockTime_(durationOf(format.rate / 10, format.rate)),
      pieceTime_(durationOf(pieceFrames(format.rate), format.rate)),
      block_(format.rate / 10 * format.frameBytes()) {}

Recording::~Recording() {
  stopWatching();
  std::lock_guard lock(controlMutex_);
  pacer_.stop();
  if (sdlDevice_ != 0) SDL_CloseAudioDevice(sdlDevice_);
}

bool Recording::openDevice() {
  // SDL's name for the device changes when it comes back; the shown one does not.
  std::optional<std::string> sdlName;
  if (device_) {
    sdlName = presentCaptureDevice(*device_);
    if (!sdlName) return false;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format().rate);
  want.format = sdlFormat(format().type);
  want.channels = static_cast<Uint8>(format().channels);
  // Pieces of 20 ms; SDL converts from whatever the device gives, since no
  // change to this layout is allowed.
  want.samples = static_cast<Uint16>(pieceFrames(format().rate));
  want.callback = captured;
  want.userdata = this;
  pacer_.rearm(!pacedReads_     ? std::chrono::microseconds(0)
               : pacedPerPiece_ ? pieceTime_
                                : blockTime_);
  // A live monitor's pieces are read late again after a reopen.
  if (pacedPerPiece_) pacer_.setBlock(pieceTime_, true);
  SDL_AudioSpec have{};
  sdlDevice_ = SDL_OpenAudioDevice(sdlName ? sdlName->c_str() : nullptr, 1, &want, &have, 0);
  if (sdlDevice_ == 0) return false;
  SDL_PauseAudioDevice(sdlDevice_, 0);
  return true;
}

bool Recording::start() {
  std::lock_guard lock(controlMutex_);
  if (closed_ || sdlDevice_ != 0 || watcher_.joinable()) return false;
  if (!openDevice()) return false;
  watcher_ = std::thread([this] { watch(); });
  return true;
}

void Recording::watch() {
  std::unique_lock lock(controlMutex_);
  while (!closed_) {
    wake_.wait_for(lock, watchPeriod);
    if (!closed_) reviveLocked();
  }
}

void Recording::reviveLocked() {
  if (paused_.load(std::memory_order_acquire) || ended_.load(std::memory_order_acquire)) return;
  // SDL stops a device that went away and never starts it again.
  if (sdlDevice_ != 0 && SDL_GetAudioDeviceStatus(sdlDevice_) != SDL_AUDIO_STOPPED) return;
  lost_.store(true, std::memory_order_release);
  if (sdlDevice_ != 0) SDL_CloseAudioDevice(sdlDevice_);
  sdlDevice_ = 0;
  openDevice();
}

void Recording::stopWatching() {
  {
    std::lock_guard lock(controlMutex_);
    closed_ = true;
  }
  wake_.notify_all();
  if (!watcher_.joinable()) return;
  if (watcher_.get_id() == std::this_thread::get_id())
    watcher_.detach();
  else
    watcher_.join();
}

bool Recording::insideOwnCallback() const { return callbackOf == this; }

bool Recording::close() {
  if (insideOwnCallback()) return false;
  stopWatching();
  std::lock_guard lock(controlMutex_);
  paused_.store(true, std::memory_order_release);
  pacer_.stop();
  if (sdlDevice_ != 0) SDL_CloseAudioDevice(sdlDevice_);
  sdlDevice_ = 0;
  return true;
}

bool Recording::pause() {
  // From inside the callback only the flag can be set: closing or pausing the
  // device there would wait for this very callback. Resume reopens anyway.
  if (insideOwnCallback()) {
    paused_.store(true, std::memory_order_release);
    return true;
  }
  std::lock_guard lock(controlMutex_);
  if (closed_) return false;
  if (sdlDevice_ != 0) {
    pacer_.stop();
    if (reopenOnPause_) {
      SDL_CloseAudioDevice(sdlDevice_);
      sdlDevice_ = 0;
    } else {
      SDL_PauseAudioDevice(sdlDevice_, 1);
    }
  }
  // Only now: a piece the callback is taking in while the device pauses was
  // captured before the pause, and goes into its block.
  paused_.store(true, std::memory_order_release);
  return true;
}

bool Recording::play(bool) {
  if (insideOwnCallback()) return !paused_.load(std::memory_order_acquire);
  std::lock_guard lock(controlMutex_);
  if (closed_) return false;
  if (!paused_.load(std::memory_order_acquire)) return true;
  if (reopenOnPause_) {
    // What the server buffered while paused goes with the old device.
    if (sdlDevice_ != 0) SDL_CloseAudioDevice(sdlDevice_);
    sdlDevice_ = 0;
    paused_.store(false, std::memory_order_release);
    if (openDevice()) return true;
    // Gone meanwhile: the watcher opens it once it is back.
    lost_.store(true, std::memory_order_release);
    return false;
  }
  paused_.store(false, std::memory_order_release);
  if (sdlDevice_ != 0) SDL_PauseAudioDevice(sdlDevice_, 0);
  return true;
}

void Recording::captured(void* self, Uint8* bytes, int length) {
  auto* recording = static_cast<Recording*>(self);
  const CapturePacer::Clock::time_point arrived = CapturePacer::Clock::now();
  const bool completed = length > 0 && recording->assemble(bytes, static_cast<size_t>(length));
  recording->pace(arrived, completed);
}

bool Recording::assemble(const Uint8* bytes, size_t length) {
  // A piece that comes while paused is dropped; the block it would have
  // gone on waits for the resume.
  if (paused_.load(std::memory_order_acquire) || ended_.load(std::memory_order_acquire))
    return false;
  bool completed = false;
  for (size_t at = 0, n = 0; at < length; at += n) {
    n = std::min(length - at, block_.size() - filled_);
    std::memcpy(block_.data() + filled_, bytes + at, n);
    tap_.piece(bytes + at, n);
    filled_ += n;
    if (filled_ < block_.size()) continue;
    filled_ = 0;
    completed = true;
    deliver(block_.data(), static_cast<int>(block_.size()));
  }
  return completed;
}

void Recording::pace(CapturePacer::Clock::time_point arrived, bool completedBlock) {
  // Without a live monitor the pieces of a block may pile up and be read at
  // once; a tapped one wants each as soon as it is there.
  const bool perPiece = tap_.hearing();
  if (perPiece != pacedPerPiece_) {
    pacedPerPiece_ = perPiece;
    pacer_.setBlock(perPiece ? pieceTime_ : blockTime_, perPiece);
  }
  if (perPiece || completedBlock) pacer_.afterBlock(arrived);
}

void Recording::deliver(const Uint8* bytes, int length) {
  if (length <= 0 || paused_.load(std::memory_order_acquire) ||
      ended_.load(std::memory_order_acquire))
    return;
  constexpr size_t chunkFrames = 256;
  float floats[chunkFrames * maxChannels];
  const size_t frameBytes = format().frameBytes();
  const size_t frames = static_cast<size_t>(length) / frameBytes;
  for (size_t done = 0; done < frames;) {
    const size_t n = std::min(chunkFrames, frames - done);
    toFloat(format().type, bytes + done * frameBytes, n * format().channels, floats);
    writableHistory().append(floats, n);
    done += n;
  }
  delivered_.fetch_add(static_cast<QWORD>(length), std::memory_order_relaxed);
  // Heard again from the first block after the device came back: until then
  // the history holds what came before it went.
  if (lost_.load(std::memory_order_relaxed)) lost_.store(false, std::memory_order_release);
  callbackOf = this;
  tap_.callbackStarting(bytes, static_cast<size_t>(length));
  const BOOL more = proc_(handle(), bytes, static_cast<DWORD>(length), user_);
  tap_.callbackDone();
  callbackOf = nullptr;
  if (!more) ended_.store(true, std::memory_order_release);
}

}  // namespace sonavell::audio
