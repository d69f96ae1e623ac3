#include "platform/audio/devices.h"

#include <SDL.h>

#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audio/sdl_session.h"

namespace sonavell::audio {

namespace {

std::mutex devicesMutex;
std::vector<std::string> snapshot;  // guarded by devicesMutex
bool taken = false;                 // guarded by devicesMutex
// Name texts handed out; set nodes never move, so the pointers stay valid
// until releaseDeviceNames.
std::set<std::string> handedOut;  // guarded by devicesMutex

void takeSnapshotLocked() {
  snapshot.clear();
  taken = true;
  if (!sdlAudioReady()) return;
  const int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    snapshot.emplace_back(name != nullptr ? name : "");
  }
}

std::string defaultCaptureName() {
  char* name = nullptr;
  SDL_AudioSpec format{};
  if (SDL_GetDefaultAudioInfo(&name, &format, 1) != 0 || name == nullptr) return "";
  std::string result = name;
  SDL_free(name);
  return result;
}

}  // namespace

std::optional<std::string> captureDeviceName(DWORD number) {
  std::lock_guard lock(devicesMutex);
  if (!taken) takeSnapshotLocked();
  if (number >= snapshot.size()) return std::nullopt;
  return snapshot[number];
}

void releaseDeviceNames() {
  std::lock_guard lock(devicesMutex);
  handedOut.clear();
  snapshot.clear();
  taken = false;
}

}  // namespace sonavell::audio

using namespace sonavell::audio;

extern "C" BOOL BASS_RecordGetDeviceInfo(DWORD device, BASS_DEVICEINFO* info) {
  if (info == nullptr) return FALSE;
  std::lock_guard lock(devicesMutex);
  if (device == 0 || !taken) takeSnapshotLocked();
  if (device >= snapshot.size()) return FALSE;
  const std::string& name = snapshot[device];
  info->name = handedOut.insert(name).first->c_str();
  info->driver = nullptr;
  info->flags = BASS_DEVICE_ENABLED;
  if (!name.empty() && name == defaultCaptureName()) info->flags |= BASS_DEVICE_DEFAULT;
  return TRUE;
}
