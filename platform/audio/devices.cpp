// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/devices.h"

#include <SDL.h>

#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "platform/audio/sdl_session.h"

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
  if (!sdlAudioUp()) return names;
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

// SDL allocates the name for its caller, so it is copied and then given back with SDL_free.
std::string defaultCaptureName() {
  char* name = nullptr;
  SDL_AudioSpec format{};
  if (SDL_GetDefaultAudioInfo(&name, &format, 1) != 0 || name == nullptr) return "";
  std::string result = name;
  SDL_free(name);
  return result;
}

}  // namespace

// "Mic (2)" gives "Mic", while "Mic (1)", "Mic (02)" and "Mic ()" come back whole. The size test
// leaves room for at least one digit, which digits.front() needs, and the limit of nine digits
// keeps std::stoi within int.
std::string baseDeviceName(const std::string& name) {
  const size_t open = name.rfind(" (");
  if (open == std::string::npos || name.size() < open + 4 || name.back() != ')') return name;
  const std::string digits = name.substr(open + 2, name.size() - open - 3);
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return name;
  if (digits.size() > 9 || digits.front() == '0' || std::stoi(digits) < 2) return name;
  return name.substr(0, open);
}

int sameNamedNumber(const std::string& shown) {
  const std::string base = baseDeviceName(shown);
  if (base == shown) return 1;
  // baseDeviceName() has already checked the digits, so std::stoi cannot throw here. It stops at
  // the bracket: "Mic (3)" leaves "3)" and gives 3.
  return std::stoi(shown.substr(base.size() + 2));
}

std::vector<std::string> shownDeviceNames(const std::vector<std::string>& sdlNames) {
  std::vector<std::string> shown;
  std::map<std::string, int> seen;
  for (const std::string& sdlName : sdlNames) {
    std::string name = baseDeviceName(sdlName);
    // Counts in list order: "Mic (2)", "Mic" is shown as "Mic", "Mic (2)", and a lone "Mic (2)" as
    // "Mic".
    const int count = ++seen[name];
    if (count > 1) name += " (" + std::to_string(count) + ")";
    shown.push_back(std::move(name));
  }
  return shown;
}

std::optional<std::string> captureDeviceName(DWORD number) {
  sdlAudioReady();  // not under the lock: SDL's start may wait for the server
  std::lock_guard lock(devicesMutex);
  if (!taken) takeSnapshotLocked();
  if (number >= snapshot.size()) return std::nullopt;
  return snapshot[number].shown;
}

std::optional<std::string> presentCaptureDevice(const std::string& name) {
  sdlAudioReady();  // not under the lock: SDL's start may wait for the server
  std::lock_guard lock(devicesMutex);
  const auto sdlNames = sdlCaptureNamesLocked();
  const auto shown = shownDeviceNames(sdlNames);
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] == name) return sdlNames[i];
  return std::nullopt;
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
  sdlAudioReady();  // not under the lock: SDL's start may wait for the server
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
