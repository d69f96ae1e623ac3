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
};

}  // namespace sonavell::audio
