// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/calls/capture_list.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "platform/audio/core/device_names.h"
#include "platform/audio/sdl/devices.h"
#include "platform/audio/sdl/sdl_session.h"
#ifdef SONAVELL_HAS_PULSE
#include "platform/audio/pulse/pulse_sources.h"
#include "platform/audio/pulse/pulse_stall.h"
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

#ifdef SONAVELL_HAS_PULSE
// How long the first read of the list waits for the server's first answer:
// one that answers at all lists its sources within milliseconds, and a
// window must never stand still for as long as a user notices. A list
// not known by then is read again later (the window reads it again until
// it has read it once).
constexpr auto firstAnswerBound = std::chrono::milliseconds(30);
#endif

// Guards the snapshot and the texts handed out.
std::mutex devicesMutex;
struct ListedDevice {
  CaptureDeviceId id;
  bool isDefault = false;
};
std::vector<ListedDevice> snapshot;  // guarded by devicesMutex
bool taken = false;                  // guarded by devicesMutex
// The last walk found the list could not be read; the snapshot is the one
// before it.
bool unreadable = false;  // guarded by devicesMutex
// Texts handed out; set nodes never move, so the pointers stay valid until
// releaseDeviceNames.
std::set<std::string> handedOut;  // guarded by devicesMutex

// Why the last BASS_RecordGetDeviceInfo on this thread answered as it did.
thread_local int lastError = BASS_OK;

#ifdef SONAVELL_HAS_PULSE
std::vector<ListedDevice> serverList(const std::vector<ServerSource>& sources) {
  std::vector<std::string> descriptions;
  for (const ServerSource& source : sources) descriptions.push_back(source.description);
  const auto shown = numberRepeats(descriptions);
  std::vector<ListedDevice> list;
  for (size_t i = 0; i < sources.size(); ++i)
    list.push_back({{shown[i], sources[i].name}, sources[i].isDefault});
  return list;
}
#endif

std::vector<ListedDevice> sdlList() {
  const auto sdlNames = sdlCaptureNames();
  const auto shown = shownDeviceNames(sdlNames);
  const std::string defaultName = sdlNames.empty() ? "" : sdlDefaultCaptureName();
  std::vector<ListedDevice> list;
  for (size_t i = 0; i < sdlNames.size(); ++i)
    list.push_back({{shown[i], std::nullopt}, !sdlNames[i].empty() && sdlNames[i] == defaultName});
  return list;
}

#ifdef SONAVELL_HAS_PULSE
// Whether SDL, still starting, will run its sound-server driver: it is
// asked for, or left to SDL, which tries it first.
bool serverDriverExpected() {
  const char* asked = std::getenv("SDL_AUDIODRIVER");
  return asked == nullptr || *asked == '\0' || std::string_view(asked) == "pulseaudio";
}
#endif

// The list as it is now; nullopt when it cannot be read now (a server that
// does not answer, is gone, or has not answered yet). On a server it is
// what the watch of its sources knows (pulse/pulse_sources.h): reading it
// never waits for the server, but for the first answer, briefly (no
// longer than the window may stand still).
std::optional<std::vector<ListedDevice>> readList() {
#ifdef SONAVELL_HAS_PULSE
  using Known = WatchedSources::Known;
  const auto firstAnswerBy = std::chrono::steady_clock::now() + firstAnswerBound;
  // SDL's start waits for the server as long as the server does not
  // answer, so it is waited for only while young: while it still runs,
  // the server's list is read as if SDL were up on it, since a server that
  // answers us is the one SDL will run on.
  sdlAudioReadySoon();
  const bool onServer = sdlAudioUp() ? sdlDriverName() == "pulseaudio"
                                     : sdlAudioStarting() && serverDriverExpected();
  if (onServer) {
    const WatchedSources watched = watchedSources(firstAnswerBy);
    if (watched.known == Known::current) return serverList(watched.sources);
    if (watched.known == Known::notYet || sdlAudioUp() || serverStalled()) return std::nullopt;
    // No server to be reached while SDL starts: SDL will choose another
    // driver, and its list is read below.
  }
#endif
  if (!sdlAudioReadySoon()) {
    if (sdlAudioStarting()) return std::nullopt;
    return std::vector<ListedDevice>{};  // no audio driver at all: no device
  }
#ifdef SONAVELL_HAS_PULSE
  if (sdlDriverName() == "pulseaudio") {
    const WatchedSources watched = watchedSources(firstAnswerBy);
    if (watched.known != Known::current) return std::nullopt;
    return serverList(watched.sources);
  }
#endif
  return sdlList();
}

// Reads the list with the lock let go: a snapshot never waits for the
// server while a caller waits for the snapshot. One that cannot be read
// leaves the snapshot as it was, so the numbers a caller kept from the last
// walk still name the same devices.
bool takeSnapshot(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  auto list = readList();
  lock.lock();
  unreadable = !list;
  if (list) {
    snapshot = std::move(*list);
    taken = true;
  }
  return !unreadable;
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
  lastError = BASS_ERROR_DEVICE;
  if (info == nullptr) return FALSE;
  std::unique_lock lock(devicesMutex);
  if (device == 0 || !taken) takeSnapshot(lock);
  // A walk whose start found the list unreadable reads as unreadable to its end.
  if (unreadable) {
    lastError = BASS_ERROR_NOTAVAIL;
    return FALSE;
  }
  if (device >= snapshot.size()) return FALSE;
  const ListedDevice& listed = snapshot[device];
  info->name = handedOut.insert(listed.id.shown).first->c_str();
  // The device's own identity, which stays with it when others come, go
  // or share its description.
  info->driver =
      listed.id.serverName ? handedOut.insert(*listed.id.serverName).first->c_str() : nullptr;
  info->flags = BASS_DEVICE_ENABLED;
  if (listed.isDefault) info->flags |= BASS_DEVICE_DEFAULT;
  lastError = BASS_OK;
  return TRUE;
}

extern "C" int BASS_ErrorGetCode(void) { return lastError; }
