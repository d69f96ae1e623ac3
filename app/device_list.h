// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The device list: one entry per capture device, in the library's
// order, so an entry's index is its device number.
//
// Threading: the window thread only.
#pragma once

namespace sonavell::app {

// Adds the devices the library reports now to the empty list; none when
// the library could not read its list (the list is read again when opened).
void listCaptureDevices();

}  // namespace sonavell::app
