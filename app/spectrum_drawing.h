// The spectrum module as the application holds it: loaded once at start-up,
// then asked for one frame at a time. Window thread only.
#pragma once

#include <cstdint>

#include "spectrum/module.h"

namespace sonavell::app {

// The module loaded under "BASS" at start-up; null before (or if it could
// not be loaded, in which case nothing is drawn).
inline const spectrum::SpectrumModule* spectrumModule = nullptr;

// One frame of `channel` on the spectrum canvas, in the style the radio
// buttons choose now: 1 (bars) when "柱形频谱图" is selected, else 0.
void drawSpectrumFrame(uint32_t channel);

}  // namespace sonavell::app
