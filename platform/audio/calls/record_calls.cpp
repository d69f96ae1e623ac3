// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The recording calls: one recording device at a time, chosen by
// BASS_RecordInit, with at most one running recording on it.
#include <memory>
#include <mutex>

#include "platform/audio.h"
#include "platform/audio/calls/capture_list.h"
#include "platform/audio/calls/open_devices.h"
#include "platform/audio/core/handles.h"
#include "platform/audio/core/recording.h"
#include "platform/audio/core/sync.h"
#include "platform/audio/sdl/sdl_session.h"

using namespace sonavell::audio;

namespace {

std::mutex recordMutex;
bool deviceChosen = false;                    // guarded by recordMutex
std::optional<CaptureDeviceId> chosenDevice;  // guarded by recordMutex; nullopt: the default
DWORD runningRecording = 0;                   // guarded by recordMutex

// Whether this driver goes on buffering a paused device, and sends what it
// captures in pieces of its own size (see recording.h). SDL's start waits
// only for a sound server, and is not waited for here: the window calls.
bool serverDriver() {
  if (!sdlAudioReadySoon() && sdlAudioStarting()) return true;
  const std::string driver = sdlDriverName();
  return driver == "pulseaudio" || driver == "pipewire";
}

// Whether a recording runs on the device, under recordMutex: one whose
// device could not be opened holds it no longer.
bool recordingRuns() {
  if (runningRecording == 0) return false;
  const auto channel = findChannel(runningRecording);
  return channel && !static_cast<Recording*>(channel.get())->failed();
}

}  // namespace

extern "C" BOOL BASS_RecordInit(int device) {
  if (insideCaptureCallback() || device < -1) return FALSE;
  // While SDL's start still waits for the sound server, a device is named
  // by the list read meanwhile from the server (capture_list.h), and opens
  // once the server answers; the window does not wait for it here.
  if (!sdlAudioReadySoon() && !sdlAudioStarting()) return FALSE;
  std::optional<CaptureDeviceId> chosen;
  if (device >= 0) {
    chosen = listedCaptureDevice(static_cast<DWORD>(device));
    if (!chosen) return FALSE;
  }
  std::lock_guard lock(recordMutex);
  if (recordingRuns()) return FALSE;
  deviceChosen = true;
  chosenDevice = std::move(chosen);
  return TRUE;
}

extern "C" HRECORD BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC* proc,
                                    void* user) {
  const auto type = sampleTypeOfFlags(flags);
  if (insideCaptureCallback() || proc == nullptr || !type || !validRateAndChannels(freq, chans))
    return 0;
  const bool server = serverDriver();  // not under the lock: SDL's start may wait
  std::unique_lock lock(recordMutex);
  if (!deviceChosen || recordingRuns()) return 0;
  // One whose device could not be opened goes now, as BASS_RecordFree would.
  if (auto failed = runningRecording != 0 ? findChannel(runningRecording) : nullptr) {
    static_cast<Recording*>(failed.get())->close();
    cancelSyncs(runningRecording);
    unregisterChannel(runningRecording);
  }
  auto recording = std::make_shared<Recording>(
      Format{freq, chans, *type}, chosenDevice, proc, user,
      Recording::Reads{server, server, server, openCaptureDevice, backendHooks(), server});
  // Registered before the device starts, so the first callback already
  // carries the handle and may use it.
  const DWORD handle = registerChannel(recording);
  if (handle == 0) return 0;
  // On a server driver the device opens on the recording's own thread, so
  // the start never waits for the server; elsewhere it opens here, with
  // the lock let go. It counts as running meanwhile, so no second one
  // starts and a BASS_RecordFree meanwhile ends it.
  runningRecording = handle;
  lock.unlock();
  if (recording->start()) return handle;
  lock.lock();
  if (runningRecording == handle) runningRecording = 0;
  unregisterChannel(handle);
  return 0;
}

extern "C" BOOL BASS_RecordFree(void) {
  // From a capture callback this could only wait for itself.
  if (insideCaptureCallback()) return FALSE;
  std::unique_lock lock(recordMutex);
  if (!deviceChosen) return FALSE;
  const DWORD handle = runningRecording;
  auto channel = findChannel(handle);
  runningRecording = 0;
  deviceChosen = false;
  chosenDevice.reset();
  lock.unlock();
  // Returns once no callback can come; the device closes on the
  // recording's thread, without the caller waiting for the server.
  if (channel) static_cast<Recording*>(channel.get())->close();
  cancelSyncs(handle);
  unregisterChannel(handle);
  return TRUE;
}
