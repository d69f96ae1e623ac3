// The capture device list: SDL's capture devices (a sound server's sources,
// the monitor of every output among them) in SDL's order, taken as a snapshot
// whenever the list is read from device 0, so numbers stay put while a caller
// walks the list and while it records.
#pragma once

#include <optional>
#include <string>

#include "platform/audio.h"

namespace sonavell::audio {

// The SDL name of capture device `number` in the snapshot; nullopt past its end.
std::optional<std::string> captureDeviceName(DWORD number);

// Forgets the device name texts handed out (BASS_Free).
void releaseDeviceNames();

}  // namespace sonavell::audio
