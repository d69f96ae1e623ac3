#include "platform/audio/output_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/audio/sdl_session.h"
#include "platform/audio/stream.h"
#include "platform/audio/sync.h"

namespace sonavell::audio {

namespace {

constexpr int outputBufferFrames = 1024;

// outputMutex orders opening and closing; mixMutex guards what the output
// callback reads. Closing never holds mixMutex while SDL waits for the callback.
std::mutex outputMutex;
SDL_AudioDeviceID device = 0;  // guarded by outputMutex
std::vector<DWORD> ownedStreams;  // guarded by outputMutex

std::mutex mixMutex;
std::vector<std::shared_ptr<Stream>> playing;  // guarded by mixMutex
std::vector<float> scratch;                    // guarded by mixMutex
std::atomic<DWORD> rate{0};

void mixInto(void*, Uint8* bytes, int length) {
  auto* out = reinterpret_cast<float*>(bytes);
  const size_t samples = static_cast<size_t>(length) / sizeof(float);
  std::fill(out, out + samples, 0.0f);
  std::lock_guard lock(mixMutex);
  if (scratch.size() < samples) return;  // a buffer larger than asked for: stay silent
  const DWORD outRate = rate.load(std::memory_order_relaxed);
  for (auto it = playing.begin(); it != playing.end();) {
    if ((*it)->render(out, samples / 2, scratch.data(), outRate)) {
      (*it)->stoppedByMixer();
      (*it)->postEndSyncs();
      it = playing.erase(it);
    } else {
      ++it;
    }
  }
  for (size_t i = 0; i < samples; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace

bool openOutput(int deviceNumber, DWORD freq) {
  if (freq == 0 || freq > 384000 || !sdlAudioReady()) return false;
  std::lock_guard lock(outputMutex);
  if (device != 0) return false;
  const char* name = nullptr;
  if (deviceNumber >= 0) {
    name = SDL_GetAudioDeviceName(deviceNumber, 0);
    if (name == nullptr) return false;
  } else if (deviceNumber != -1) {
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(freq);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = outputBufferFrames;
  want.callback = mixInto;
  SDL_AudioSpec have{};
  {
    std::lock_guard mix(mixMutex);
    scratch.assign(static_cast<size_t>(outputBufferFrames) * 2, 0.0f);
    rate.store(freq, std::memory_order_relaxed);
  }
  device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  if (device == 0) {
    rate.store(0, std::memory_order_relaxed);
    return false;
  }
  // End syncs run on their own thread; start it here, not from the output
  // callback when the first stream ends.
  startSyncThread();
  SDL_PauseAudioDevice(device, 0);
  return true;
}

bool closeOutput() {
  std::vector<DWORD> streams;
  {
    std::lock_guard lock(outputMutex);
    if (device == 0) return false;
    // From here no stream is made, adopted or started on this output.
    rate.store(0, std::memory_order_relaxed);
    streams = ownedStreams;
  }
  for (DWORD h : streams) freeStream(h);
  std::lock_guard lock(outputMutex);
  SDL_CloseAudioDevice(device);
  device = 0;
  ownedStreams.clear();
  std::lock_guard mix(mixMutex);
  playing.clear();
  return true;
}

DWORD outputRate() { return rate.load(std::memory_order_relaxed); }

bool adoptStream(DWORD handle) {
  std::lock_guard lock(outputMutex);
  if (device == 0 || rate.load(std::memory_order_relaxed) == 0) return false;
  ownedStreams.push_back(handle);
  return true;
}

void forgetStream(DWORD handle) {
  std::lock_guard lock(outputMutex);
  std::erase(ownedStreams, handle);
}

bool startPlaying(const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(mixMutex);
  // Checked under mixMutex: a free that marks the stream and then takes it
  // out of the mix can never be overtaken by a play from another thread.
  if (stream->freed() || rate.load(std::memory_order_relaxed) == 0) return false;
  if (std::find(playing.begin(), playing.end(), stream) == playing.end()) playing.push_back(stream);
  return true;
}

void stopPlaying(const Stream* stream) {
  std::lock_guard lock(mixMutex);
  std::erase_if(playing, [stream](const std::shared_ptr<Stream>& s) { return s.get() == stream; });
}

}  // namespace sonavell::audio
