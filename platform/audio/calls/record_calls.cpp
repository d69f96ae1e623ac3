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
#include "platform/audio/sdl/sdl_session.h"

using namespace sonavell::audio;

namespace {

std::mutex recordMutex;
bool deviceChosen = false;                    // guarded by recordMutex
std::optional<CaptureDeviceId> chosenDevice;  // guarded by recordMutex; nullopt: the default
DWORD runningRecording = 0;                   // guarded by recordMutex

// Whether this driver goes on buffering a paused device, and sends what it
// captures in pieces of its own size (see recording.h).
bool serverDriver() {
  const std::string driver = sdlDriverName();
  return driver == "pulseaudio" || driver == "pipewire";
}

}  // namespace

extern "C" BOOL BASS_RecordInit(int device) {
  if (insideCaptureCallback() || device < -1 || !sdlAudioReady()) return FALSE;
  std::optional<CaptureDeviceId> chosen;
  if (device >= 0) {
    chosen = listedCaptureDevice(static_cast<DWORD>(device));
    if (!chosen) return FALSE;
  }
  std::lock_guard lock(recordMutex);
  if (runningRecording != 0 && findChannel(runningRecording)) return FALSE;
  deviceChosen = true;
  chosenDevice = std::move(chosen);
  return TRUE;
}

extern "C" HRECORD BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC* proc,
                                    void* user) {
  const auto type = sampleTypeOfFlags(flags);
  if (insideCaptureCallback() || proc == nullptr || !type || !validRateAndChannels(freq, chans))
    return 0;
  std::lock_guard lock(recordMutex);
  if (!deviceChosen || (runningRecording != 0 && findChannel(runningRecording))) return 0;
  const bool server = serverDriver();
  auto recording =
      std::make_shared<Recording>(Format{freq, chans, *type}, chosenDevice, proc, user,
                                  Recording::Reads{server, server, server, openCaptureDevice});
  // Registered before the device starts, so the first callback already
  // carries the handle and may use it.
  const DWORD handle = registerChannel(recording);
  if (handle == 0) return 0;
  if (!recording->start()) {
    unregisterChannel(handle);
    return 0;
  }
  runningRecording = handle;
  return handle;
}

extern "C" BOOL BASS_RecordFree(void) {
  // From a capture callback this could only wait for itself.
  if (insideCaptureCallback()) return FALSE;
  std::unique_lock lock(recordMutex);
  if (!deviceChosen) return FALSE;
  const DWORD handle = runningRecording;
  auto channel = findChannel(handle);
  if (channel) static_cast<Recording*>(channel.get())->close();
  unregisterChannel(handle);
  runningRecording = 0;
  deviceChosen = false;
  chosenDevice.reset();
  return TRUE;
}
