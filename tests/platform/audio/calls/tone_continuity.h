// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Judges a steady tone as a listener hears it: where it breaks (a gap of
// silence, or a jump of its phase where audio was lost or played twice) and
// how steady its pitch is. The tone's phase is read every 5 ms by
// demodulating at its nominal frequency, so a lost or doubled stretch of
// any length shows as a step, and the pitch of a window is the slope of the
// phase across it.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace sonavell::audio::test {

struct ToneContinuity {
  double heardSeconds = 0;           // from the tone's first sound to its last, judged
  int breaks = 0;                    // gaps and phase jumps, each run of them once
  std::vector<double> breakSeconds;  // where, from the tone's first sound
  std::string breakKinds;            // each a gap ('g') or a jump of the phase ('j')
  // The largest departure of a 100 ms window's pitch from the nominal
  // frequency, relative (0.001: 0.1 %), over the windows without a break.
  double worstPitch = 0;
  std::string describe() const;
};

// Judges `samples` (one channel at `rate`) of a tone of `hz`, from `skipSeconds`
// after it first sounds to `skipSeconds` before it last does.
ToneContinuity judgeTone(std::span<const float> samples, int rate, double hz, double skipSeconds);

}  // namespace sonavell::audio::test
