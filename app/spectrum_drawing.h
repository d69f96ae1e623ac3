// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Window thread only.
#pragma once

#include <cstdint>

namespace sonavell::app {

// Nothing is drawn when the module cannot be loaded.
void loadSpectrum();

// The canvas goes back to live drawing: the indicator stops blinking, and
// the label goes too, since a warning of no signal (or of waiting) over a
// live picture would be plainly wrong.
void giveCanvasToSpectrum();

// One frame of `channel` on the canvas, as bars while the bars button is
// checked.
void drawSpectrumFrame(uint32_t channel);

}  // namespace sonavell::app
