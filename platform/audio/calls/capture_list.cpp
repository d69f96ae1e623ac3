// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/calls/capture_list.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audio/core/device_names.h"
#include "platform/audio/sdl/devices.h"
#include "platform/audio/sdl/sdl_session.h"
#ifdef SONAVELL_HAS_PULSE
#include "platform/audio/pulse/pulse_sources.h"
#endif

namespace sonavell::audio {

namespace {

#ifndef SONAVELL_HAS_PULSE
// Built without our own client of the server, the list is SDL's everywhere.
struct ServerSource {
  std::string name, description;
  bool isDefault = false;
};
std::optional<std::vector<ServerSource>> serverSources() { return std::nullopt; }
#endif

// Guards the snapshot and the texts handed out.
std::mutex devicesMutex;
struct ListedDevice {
  CaptureDeviceId id;
  bool isDefault = false;
};
std::vector<ListedDevice> snapshot;  // guarded by devicesMutex
bool taken = false;                  // guarded by devicesMutex
// Texts handed out; set nodes never move, so the pointers stay valid until
// releaseDeviceNames.
std::set<std::string> handedOut;  // guarded by devicesMutex

// The server's list, where SDL runs on a server that answers.
std::optional<std::vector<ServerSource>> sourcesOfServer() {
  if (!sdlAudioReady() || sdlDriverName() != "pulseaudio") return std::nullopt;
  return serverSources();
}

std::vector<ListedDevice> serverList(const std::vector<ServerSource>& sources) {
  std::vector<std::string> descriptions;
  for (const ServerSource& source : sources) descriptions.push_back(source.description);
  const auto shown = numberRepeats(descriptions);
  std::vector<ListedDevice> list;
  for (size_t i = 0; i < sources.size(); ++i)
    list.push_back({{shown[i], sources[i].name}, sources[i].isDefault});
  return list;
}

std::vector<ListedDevice> sdlListLocked() {
  const auto sdlNames = sdlCaptureNames();
  const auto shown = shownDeviceNames(sdlNames);
  const std::string defaultName = sdlNames.empty() ? "" : sdlDefaultCaptureName();
  std::vector<ListedDevice> list;
  for (size_t i = 0; i < sdlNames.size(); ++i)
    list.push_back({{shown[i], std::nullopt}, !sdlNames[i].empty() && sdlNames[i] == defaultName});
  return list;
}

// Asks the server before the lock is taken: a snapshot never waits for the
// server while a caller waits for the snapshot.
void takeSnapshot(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  const auto sources = sourcesOfServer();
  lock.lock();
  snapshot = sources ? serverList(*sources) : sdlListLocked();
  taken = true;
}

// SDL's name, at this moment, of the device it shows as `shown`.
std::optional<std::string> sdlNameShownAsLocked(const std::string& shown) {
  const auto sdlNames = sdlCaptureNames();
  const auto shownNames = shownDeviceNames(sdlNames);
  for (size_t i = 0; i < shownNames.size(); ++i)
    if (shownNames[i] == shown) return sdlNames[i];
  return std::nullopt;
}

// SDL's name for the server's source `name`. SDL names a source by its
// description and numbers the later ones of a description in the order
// they came, which is the server's order; while SDL's list holds another
// number of them than the server's (it hears of changes a little later),
// which is which cannot be told.
std::optional<std::string> sdlNameOfSourceLocked(const std::vector<ServerSource>& sources,
                                                 const std::string& name) {
  std::string base;
  for (const ServerSource& source : sources)
    if (source.name == name) base = baseDeviceName(source.description);
  int rank = 0, ofBase = 0;
  for (const ServerSource& source : sources) {
    if (baseDeviceName(source.description) != base) continue;
    ++ofBase;
    if (rank == 0 && source.name == name) rank = ofBase;
  }
  const auto sdlNames = sdlCaptureNames();
  const auto shown = shownDeviceNames(sdlNames);
  int sdlOfBase = 0;
  std::optional<std::string> found;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (baseDeviceName(shown[i]) != base) continue;
    if (++sdlOfBase == rank) found = sdlNames[i];
  }
  if (sdlOfBase != ofBase) return std::nullopt;
  return found;
}

}  // namespace

std::optional<CaptureDeviceId> listedCaptureDevice(DWORD number) {
  sdlAudioReady();  // not under the lock: SDL's start may wait for the server
  std::unique_lock lock(devicesMutex);
  if (!taken) takeSnapshot(lock);
  if (number >= snapshot.size()) return std::nullopt;
  return snapshot[number].id;
}

std::optional<PresentDevice> presentCaptureDevice(const CaptureDeviceId& device) {
  sdlAudioReady();  // not under the lock: SDL's start may wait for the server
  if (!device.serverName) {
    std::lock_guard lock(devicesMutex);
    auto sdlName = sdlNameShownAsLocked(device.shown);
    if (!sdlName) return std::nullopt;
    return PresentDevice{std::nullopt, std::move(sdlName)};
  }
  // Only the server can say whether this very device is there: with no
  // answer it is not, whatever SDL shows under its description.
  const auto sources = serverSources();
  if (!sources) return std::nullopt;
  bool there = false;
  for (const ServerSource& source : *sources) there = there || source.name == *device.serverName;
  if (!there) return std::nullopt;
  std::lock_guard lock(devicesMutex);
  return PresentDevice{device.serverName, sdlNameOfSourceLocked(*sources, *device.serverName)};
}

std::optional<PresentDevice> presentDefaultDevice() {
  sdlAudioReady();  // not under the lock: SDL's start may wait for the server
#ifdef SONAVELL_HAS_PULSE
  if (sdlDriverName() == "pulseaudio") {
    // Asked now, not taken from the watch: the user may have changed the
    // default a moment ago, and the server's word on it may still be on
    // its way to the watch.
    const auto sources = serverSources();
    if (!sources) return std::nullopt;
    for (const ServerSource& source : *sources) {
      if (!source.isDefault) continue;
      std::lock_guard lock(devicesMutex);
      return PresentDevice{source.name, sdlNameOfSourceLocked(*sources, source.name)};
    }
    return std::nullopt;
  }
#endif
  // SDL alone hears of the server's default by its description.
  std::string name = sdlDefaultCaptureName();
  const auto names = sdlCaptureNames();
  if (name.empty() || std::find(names.begin(), names.end(), name) == names.end())
    return std::nullopt;
  return PresentDevice{std::nullopt, std::move(name)};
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
  std::unique_lock lock(devicesMutex);
  if (device == 0 || !taken) takeSnapshot(lock);
  if (device >= snapshot.size()) return FALSE;
  const ListedDevice& listed = snapshot[device];
  info->name = handedOut.insert(listed.id.shown).first->c_str();
  // The device's own identity, which stays with it when others come, go
  // or share its description.
  info->driver =
      listed.id.serverName ? handedOut.insert(*listed.id.serverName).first->c_str() : nullptr;
  info->flags = BASS_DEVICE_ENABLED;
  if (listed.isDefault) info->flags |= BASS_DEVICE_DEFAULT;
  return TRUE;
}
