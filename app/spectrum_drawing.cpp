// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/spectrum_drawing.h"

#include "app/windows/main_window.h"
#include "platform/runtime_client.h"
#include "spectrum/module.h"
#include "values/values.h"

namespace sonavell::app {
namespace {

// Draws a channel's spectrum on the main window's canvas through a module that loadSpectrum sets;
// while the pointer is null, drawSpectrumFrame does nothing.
const spectrum::SpectrumModule* module = nullptr;

}  // namespace

void loadSpectrum() {
  module = spectrum::loadModule("BASS");
  if (module) module->初始化频谱(main_window::kSpectrumCanvas);
}

// The flag is shared with onIndicatorTick, which returns before clearing the canvas while it is
// nonzero.
void giveCanvasToSpectrum() {
  values::spectrumActive = 1;
  rt().setVisible(main_window::kIndicatorLabel, false);
}

void drawSpectrumFrame(uint32_t channel) {
  if (!module) return;
  module->开始绘制频谱(channel, rt().checked(main_window::kBarsRadio) ? 1 : 0);
}

}  // namespace sonavell::app
