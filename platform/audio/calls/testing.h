// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// For tests only: the library's SDL audio starts once per process, with the
// driver and files the environment names at that moment. A suite that needs
// another driver (disk, then the sound server) restarts it between cases.
//
// Threading: a test's own thread, between cases, while nothing of the case
// records or plays.
#pragma once

#include <chrono>

namespace sonavell::audio::testing {

// Frees the recording, the output and every stream, then stops SDL audio;
// the next call starts it again from the environment of that moment.
void restartAudio();

// Waits for SDL's start under way, or begins one, up to SDL's start bound
// (above); whether SDL's audio runs. The library's calls wait for that
// start only a glance: a test that goes on to call SDL itself (its device
// list) waits here first, as SDL must not be called while it starts.
bool awaitAudioStart();

// Whether SDL's audio, which starts on a thread of its own, is up now,
// without waiting for it. A test that reads SDL's own lists (an output's
// number for BASS_Init) does so only once this is true: the device list's
// call does not wait for that start, and SDL's lists are being made while it
// runs.
bool audioUp();

// Whether a capture callback's push of its own block into a push stream
// taps the recording (core/live_tap.h), as it does unless a benchmark turns
// it off to measure the plain push beside it. Set it while no recording
// runs: a tap under way goes on hearing its pieces.
void useLiveTap(bool on);
bool liveTapUsed();

// How long our own client waits for one answer of the sound server before it
// gives up, and a caller for SDL's start on it (3 s unless set): a case that stops the server sets it longer than
// its own guard, so a call that waits for the server is caught waiting.
void setServerAnswerBound(std::chrono::milliseconds bound);

}  // namespace sonavell::audio::testing
