// The moving picture of the sound on the main window: loadSpectrum() once
// at start-up, then drawSpectrumFrame() on each tick that shows a frame.
// Window thread only.
#pragma once

#include <cstdint>

namespace sonavell::app {

// Loads the drawing code by its name, "BASS", and gives it the canvas it
// paints on. If it cannot be loaded, nothing is drawn.
void loadSpectrum();

// One frame of `channel` on the spectrum canvas, in the style the radio
// buttons choose now: 1 (bars) when "柱形频谱图" is selected, else 0.
void drawSpectrumFrame(uint32_t channel);

}  // namespace sonavell::app
