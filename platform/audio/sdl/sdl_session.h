// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing up SDL's audio subsystem once per process, on first use of any
// call: the device list is asked for before the output is opened, so this
// cannot wait for BASS_Init.
#pragma once

#include <functional>

#include <chrono>
#include <string>

namespace sonavell::audio {

// Starts SDL audio if it is not running (monitor sources included); false
// when no audio driver could start, or when the start still waits for a
// sound server after 3 s (it goes on meanwhile). Thread-safe.
bool sdlAudioReady();
// Starts SDL audio if it is not running, and waits for the start until `by`
// at most (and the bound above); whether it runs.
bool sdlAudioReadyBy(std::chrono::steady_clock::time_point by);
// Starts SDL audio if it is not running, and waits for its start only
// while that start is young (its first 30 ms, within which SDL comes up on
// a server that answers at all); whether it runs. For the calls a window
// makes on its own thread: one that finds SDL still waiting for a server
// that does not answer returns at once, and a start is waited for once in
// all, not once per call.
bool sdlAudioReadySoon();
// Whether SDL audio runs now, without waiting for a start: for callers
// that hold a lock of their own.
bool sdlAudioUp();
// Whether SDL's start still waits for a sound server that does not answer.
bool sdlAudioStarting();

// The name of the running SDL audio driver ("pulseaudio", "disk", ...), or
// empty when SDL audio is not running.
std::string sdlDriverName();

// Whether our own streams on the server's client library may be used: SDL
// runs its "pulseaudio" driver (PipeWire is reached through pipewire-pulse
// too), and the environment variable `forcing` is not "sdl", which asks
// for SDL's own devices (to compare the two on one machine).
bool onSoundServer(const char* forcing);

// Runs `call` under the session's lock unless SDL's start is running now;
// false then, and `call` is not run. SDL's hints have no lock of their own,
// and its start registers its hints on the start's thread: a call that reads
// them (the thread priority) is ordered after the start this way, and a
// start that begins later after it. Any thread; `call` must not start SDL.
bool outsideSdlStart(const std::function<void()>& call);

// At the end of a thread of ours that called SDL: SDL keeps its per-thread
// data (the error text of a failed open) for threads it did not make until
// told.
void sdlThreadEnds();

// For tests: how long callers wait for SDL's start at most (3 s unless
// set), set past a test's own guard so a call that waits is seen waiting.
void setSdlStartBound(std::chrono::milliseconds bound);

// Stops SDL audio, so the next call starts it again with the environment of
// that moment. Only for tests, after every device has been closed.
void sdlAudioShutdown();

}  // namespace sonavell::audio
