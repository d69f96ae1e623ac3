// Drawing the spectrum from the application: the drawing library is loaded
// once at start-up, then asked for one frame at a time. Window thread only.
#pragma once

#include <cstdint>

namespace sonavell::app {

// Loads the drawing library against the audio library "BASS" and hands it
// the spectrum canvas. If it cannot be loaded, nothing is drawn.
void loadSpectrum();

// One frame of `channel` on the spectrum canvas, in the style the radio
// buttons choose now: 1 (bars) when "柱形频谱图" is selected, else 0.
void drawSpectrumFrame(uint32_t channel);

}  // namespace sonavell::app
