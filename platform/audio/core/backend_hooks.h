// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the core asks of the backends beyond opening a device, handed in with
// the openers (calls/open_devices.h), so the core names no backend.
#pragma once

namespace sonavell::audio {

struct BackendHooks {
  // Whether a device that cannot be opened now may open later without
  // anyone asking again: the sound server did not answer in time, or the
  // driver's start still waits for it. Any thread.
  bool (*mayOpenLater)() = nullptr;
  // At the end of a thread of the core's that opened or closed devices:
  // what the driver keeps for that thread is let go.
  void (*threadEnds)() = nullptr;
  // Whether opening a device may wait for a sound server (a server
  // driver): such an open is left to a thread of the core's, never made on
  // the caller's. Any thread.
  bool (*opensOnServer)() = nullptr;
};

}  // namespace sonavell::audio
