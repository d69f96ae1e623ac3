// SPDX-License-Identifier: GPL-3.0-or-later
// The capture device list: SDL's capture devices (a sound server's sources,
// the monitor of every output among them) in SDL's order, taken as a snapshot
// whenever the list is read from device 0, so numbers stay put while a caller
// walks the list and while it records.
//
// A device is known by the name the list shows, never by SDL's index or
// SDL's own name for it: SDL tells a device that comes back apart from its
// gone self with a " (2)" as long as the gone one is still in its list, and
// its indices shift with every device that comes or goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/core/device_names.h"

namespace sonavell::audio {

// The shown name of capture device `number` in the snapshot; nullopt past its end.
std::optional<std::string> captureDeviceName(DWORD number);

// SDL's name, at this moment, of the capture device shown as `name`; nullopt
// when no such device is present now. Reads SDL's list afresh.
std::optional<std::string> presentCaptureDevice(const std::string& name);

// SDL's name of output device `number` now; nullopt when there is none.
std::optional<std::string> outputDeviceName(int number);

// Forgets the device name texts handed out (BASS_Free).
void releaseDeviceNames();

}  // namespace sonavell::audio
