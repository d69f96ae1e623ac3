// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How capture devices are shown and told apart by their shown names: the
// rule every backend's device list follows (sdl/devices.h), and by which a
// server's source is found again from the name the list showed.
//
// Threading: any thread: pure functions of their arguments.
#pragma once

#include <string>
#include <vector>

namespace sonavell::audio {

// The names shown for SDL's capture device names, in the same order: SDL's
// " (N)" taken off, then the second, third, ... device of one name shown as
// "name (2)", "name (3)". So a device that comes back is shown as before, and
// two devices of one name stay apart. (A device whose own name ends in " (N)"
// is shown without it.)
std::vector<std::string> shownDeviceNames(const std::vector<std::string>& sdlNames);

// "name (N)" with N from 2 on, as SDL numbers a name it already holds:
// "name"; any other name as it is.
std::string baseDeviceName(const std::string& name);
// The second, third, ... of one name as "name (2)", "name (3)".
std::vector<std::string> numberRepeats(const std::vector<std::string>& names);

}  // namespace sonavell::audio
