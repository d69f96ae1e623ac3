// loadSpectrum() once at start-up, then drawSpectrumFrame() per frame.
// Window thread only.
#pragma once

#include <cstdint>

namespace sonavell::app {

// Nothing is drawn when the module cannot be loaded.
void loadSpectrum();

// One frame of `channel` on the spectrum canvas, in the style the radio
// buttons choose now: 1 (bars) when "柱形频谱图" is selected, else 0.
void drawSpectrumFrame(uint32_t channel);

}  // namespace sonavell::app
