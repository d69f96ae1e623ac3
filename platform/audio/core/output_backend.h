// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The device the output mixer plays through: the contract every output
// backend keeps (sdl/sdl_output.h, pulse/pulse_output.h). The mixer knows a
// backend only through it, and opens one through the opener it is given
// (calls/open_devices.h chooses).
//
// Threading: open and close from any thread but the backend's own; the mix
// function runs on the backend's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio.h"

namespace sonavell::audio {

// Fills `frames` stereo float frames at the output rate. On the backend's
// thread; never called again once close() has returned.
using MixFunction = void (*)(float* out, size_t frames);

class OutputBackend {
 public:
  virtual ~OutputBackend() = default;
  // Waits for a running mix; none starts after it returns. Idempotent.
  virtual void close() = 0;
  // How many frames the backend takes from the mix at a time, as a rule.
  virtual size_t periodFrames() const = 0;
  // The frames a second it plays, which the mix must be made at.
  virtual DWORD rate() const = 0;
  // "pulse" or "sdl": which backend this is.
  virtual const char* name() const = 0;
  // How often the server ran out of what was sent; 0 where the backend
  // cannot tell. Callable from any thread.
  virtual uint64_t underflows() const { return 0; }
  // The whole latency the backend keeps while a live monitor plays, in ms,
  // which it may widen when the machine keeps it from keeping up; 0 where
  // it has no such setting. Callable from any thread.
  virtual size_t monitorLatencyMs() const { return 0; }
  // Whether the device went away for good (its sound server ended or was
  // restarted): it never mixes again, and must be opened anew. Callable
  // from any thread.
  virtual bool gone() const = 0;
};

// Opens output `device` (-1: the default, else SDL's output device of that
// number) at `rate` Hz, stereo float, and starts mixing at once. Null when
// the device cannot be opened. `deviceRate`: where the device has a rate of
// its own (a server's sink), at that rate instead, so that the sound is
// resampled once, by the mix, and not a second time by the server.
using OutputOpener = std::unique_ptr<OutputBackend> (*)(int device, DWORD rate, MixFunction mix,
                                                        bool deviceRate);

}  // namespace sonavell::audio
