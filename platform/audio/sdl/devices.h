// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// SDL's own device lists, read afresh at each call. SDL frees the entries of
// gone devices when its list is counted, so each read copies the names out
// under one lock. The capture device list programs see is made from these
// and, on a sound server, from the server's own (calls/capture_list.h).
//
// Threading: any thread; each read takes SDL's lock for its copies.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sonavell::audio {

// SDL's capture device names, in SDL's order; empty when SDL audio is not
// up. It is not started here: its start may wait for a sound server, and
// callers hold locks of their own (sdl_session.h starts it).
std::vector<std::string> sdlCaptureNames();

// SDL's name of the default capture device; empty when it has none.
std::string sdlDefaultCaptureName();

// SDL's name of output device `number` now; nullopt when there is none.
std::optional<std::string> outputDeviceName(int number);

}  // namespace sonavell::audio
