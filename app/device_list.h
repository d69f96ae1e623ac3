// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The device list: one entry per capture device, in the library's
// order, so an entry's index is its device number.
//
// Threading: the window thread only.
#pragma once

namespace sonavell::app {

// Start-up: adds the devices the library reports now to the empty list;
// none when the library could not read its list yet (a sound server that
// has not answered): it is then read again until it has been read once.
void listCaptureDevices();

// Indicator tick: reads the list once more while it has never been read
// and no recording keeps the lists locked; it chooses nothing.
void listCaptureDevicesIfUnread();

}  // namespace sonavell::app
