// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The capture device list, taken as a snapshot whenever the list is read
// from device 0, so numbers stay put while a caller walks the list and
// while it records. A list that cannot be read now (a sound server that
// does not answer, or is gone) leaves the snapshot as it was: the walk ends
// at once with BASS_ERROR_NOTAVAIL, and the numbers of the walk before still
// name the same devices. Reading it never waits for the server: on a server
// it is what a watch of the server's sources keeps (pulse/pulse_sources.h),
// waited for briefly only before its first answer.
//
// On a sound server the list is the server's sources (the monitor of every
// output among them) in the server's order (pulse/pulse_sources.h), each
// shown by its description and known by the server's stable name for it:
// two devices may share a description, and a device's place changes as
// others come and go, but its stable name is its own and comes back with
// it. Elsewhere (the disk driver, ALSA, or a build without our own server
// client) it is SDL's capture devices in SDL's order (sdl/devices.h), known
// by the name the list shows, never by SDL's index or SDL's own name for
// it: SDL tells a device that comes back apart from its gone self with a
// " (2)" as long as the gone one is still in its list, and its indices
// shift with every device that comes or goes.
//
// Threading: any thread; the snapshot is guarded by a lock of its own,
// never held while the server or SDL is asked. listedCaptureDevice() from the
// calls' threads (BASS_RecordInit), presentCaptureDevice() and
// presentDefaultDevice() from whichever thread opens a recording's device.
#pragma once

#include <optional>
#include <string>

#include "platform/audio.h"
#include "platform/audio/core/capture_device.h"

namespace sonavell::audio {

// Where a listed device is at this moment, for each way of opening it.
struct PresentDevice {
  std::optional<std::string> serverName;  // for our own stream on the server
  std::optional<std::string> sdlName;     // for SDL's device; nullopt when SDL cannot tell it
};

// Capture device `number` of the snapshot; nullopt past its end.
std::optional<CaptureDeviceId> listedCaptureDevice(DWORD number);

// Where `device` is now; nullopt when it is not present, or cannot be told
// apart from another (a server that cannot be reached). Reads the server's
// and SDL's lists afresh.
std::optional<PresentDevice> presentCaptureDevice(const CaptureDeviceId& device);

// Where the default capture device is now: on a sound server the server's
// default source, asked of the server at this moment (what the server's own
// recorder records when given no device), by its stable name and, where it
// can be told, SDL's name for it; elsewhere SDL's default device. Nullopt
// when it cannot be told: a backend then opens its own default.
std::optional<PresentDevice> presentDefaultDevice();

// Forgets the device texts handed out (BASS_Free).
void releaseDeviceNames();

}  // namespace sonavell::audio
