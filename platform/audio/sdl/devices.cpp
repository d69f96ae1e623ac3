// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl/devices.h"

#include <SDL.h>

#include <mutex>
#include <set>

#include "platform/audio/core/device_names.h"
#include "platform/audio/sdl/sdl_session.h"

namespace sonavell::audio {

namespace {

// Guards the snapshot and every read of SDL's device list: SDL frees the
// entries of gone devices when its list is counted, so a name it gave out is
// used before the next count.
std::mutex devicesMutex;
struct ListedDevice {
  std::string shown;
  std::string sdlName;  // at the time of the snapshot
};
std::vector<ListedDevice> snapshot;  // guarded by devicesMutex
bool taken = false;                  // guarded by devicesMutex
// Name texts handed out; set nodes never move, so the pointers stay valid
// until releaseDeviceNames.
std::set<std::string> handedOut;  // guarded by devicesMutex

std::vector<std::string> sdlCaptureNamesLocked() {
  std::vector<std::string> names;
  if (!sdlAudioReady()) return names;
  const int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    names.emplace_back(name != nullptr ? name : "");
  }
  return names;
}

void takeSnapshotLocked() {
  const auto sdlNames = sdlCaptureNamesLocked();
  const auto shown = shownDeviceNames(sdlNames);
  snapshot.clear();
  for (size_t i = 0; i < sdlNames.size(); ++i) snapshot.push_back({shown[i], sdlNames[i]});
  taken = true;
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
  return snapshot[number].shown;
}

std::optional<std::string> presentCaptureDevice(const std::string& name) {
  std::lock_guard lock(devicesMutex);
  const auto sdlNames = sdlCaptureNamesLocked();
  const auto shown = shownDeviceNames(sdlNames);
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] == name) return sdlNames[i];
  return std::nullopt;
}

std::optional<std::string> outputDeviceName(int number) {
  std::lock_guard lock(devicesMutex);
  const char* name = SDL_GetAudioDeviceName(number, 0);
  if (name == nullptr) return std::nullopt;
  return std::string(name);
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
  const ListedDevice& listed = snapshot[device];
  info->name = handedOut.insert(listed.shown).first->c_str();
  info->driver = nullptr;
  info->flags = BASS_DEVICE_ENABLED;
  if (!listed.sdlName.empty() && listed.sdlName == defaultCaptureName())
    info->flags |= BASS_DEVICE_DEFAULT;
  return TRUE;
}
