// SPDX-License-Identifier: GPL-3.0-or-later
// For tests only: the library's SDL audio starts once per process, with the
// driver and files the environment names at that moment. A suite that needs
// another driver (disk, then the sound server) restarts it between cases.
#pragma once

namespace sonavell::audio::testing {

// Frees the recording, the output and every stream, then stops SDL audio;
// the next call starts it again from the environment of that moment.
void restartAudio();

}  // namespace sonavell::audio::testing
