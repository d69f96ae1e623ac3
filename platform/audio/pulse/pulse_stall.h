// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the sound server let a wait for its answer pass its bound
// (pulse_connection.h) and has not answered since: a server that stopped
// answering (SIGSTOP, a hung daemon) still holds its socket, so SDL's
// driver, whose waits have no bound of their own, would stand still on it
// for the library's whole timeout. Where our own stream on the server fails
// for that reason, SDL's device is not tried in its place.
//
// Threading: any thread.
#pragma once

namespace sonavell::audio {

bool serverStalled();
void noteServerStalled();
// A connection became ready, a stream ready or an operation ended.
void noteServerAnswered();

}  // namespace sonavell::audio
