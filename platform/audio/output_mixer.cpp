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

// What the output device holds and takes at a time: about 1.4 times this
// is the delay from the mix to the server's sink (8, 16 and 34 ms at 256,
// 512 and 1024 frames), but each halving doubles the output thread's
// wake-ups, and at 512 a loaded machine already makes the server run dry
// now and then, which puts the live monitor behind.
constexpr int outputBufferFrames = 1024;

// outputMutex orders opening and closing; mixMutex guards what the output
// callback reads. Closing never holds mixMutex while SDL waits for the callback.
std::mutex outputMutex;
SDL_AudioDeviceID device = 0;     // guarded by outputMutex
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

// The SDL device is open only while a stream exists on the output: its thread
// mixes and sends silence to the sound server the whole time it is open,
// which a recording without the live monitor has no use for.
namespace {

bool initialised = false;  // guarded by outputMutex: between openOutput and closeOutput
int chosenDevice = -1;     // guarded by outputMutex
DWORD chosenRate = 0;      // guarded by outputMutex

bool openDevice() {
  if (device != 0) return true;
  const char* name = nullptr;
  if (chosenDevice >= 0) {
    name = SDL_GetAudioDeviceName(chosenDevice, 0);
    if (name == nullptr) return false;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(chosenRate);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = outputBufferFrames;
  want.callback = mixInto;
  SDL_AudioSpec have{};
  device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  if (device == 0) return false;
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void closeDeviceIfIdle() {
  if (device == 0 || !ownedStreams.empty()) return;
  SDL_CloseAudioDevice(device);  // waits for a running mix, which takes only mixMutex
  device = 0;
}

}  // namespace

bool openOutput(int deviceNumber, DWORD freq) {
  if (freq == 0 || freq > 384000 || !sdlAudioReady()) return false;
  if (deviceNumber < -1) return false;
  std::lock_guard lock(outputMutex);
  if (initialised) return false;
  chosenDevice = deviceNumber;
  chosenRate = freq;
  {
    std::lock_guard mix(mixMutex);
    scratch.assign(static_cast<size_t>(outputBufferFrames) * 2, 0.0f);
  }
  // Opened once now so a missing or refused device fails here, then closed
  // until the first stream needs it.
  if (!openDevice()) return false;
  closeDeviceIfIdle();
  initialised = true;
  rate.store(freq, std::memory_order_relaxed);
  // End syncs run on their own thread; start it here, not from the output
  // callback when the first stream ends.
  startSyncThread();
  return true;
}

bool closeOutput() {
  std::vector<DWORD> streams;
  {
    std::lock_guard lock(outputMutex);
    if (!initialised) return false;
    // From here no stream is made, adopted or started on this output.
    rate.store(0, std::memory_order_relaxed);
    streams = ownedStreams;
  }
  for (DWORD h : streams) freeStream(h);
  std::lock_guard lock(outputMutex);
  ownedStreams.clear();
  closeDeviceIfIdle();
  initialised = false;
  std::lock_guard mix(mixMutex);
  playing.clear();
  return true;
}

DWORD outputRate() { return rate.load(std::memory_order_relaxed); }

size_t outputPeriodFrames() { return outputBufferFrames; }

bool adoptStream(DWORD handle) {
  std::lock_guard lock(outputMutex);
  if (!initialised || rate.load(std::memory_order_relaxed) == 0 || !openDevice()) return false;
  ownedStreams.push_back(handle);
  return true;
}

void forgetStream(DWORD handle) {
  std::lock_guard lock(outputMutex);
  std::erase(ownedStreams, handle);
  closeDeviceIfIdle();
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
