// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the window exists, no input has been handled yet.
#include "app/device_list.h"
#include "app/handlers.h"
#include "app/spectrum_drawing.h"
#include "app/windows/main_window.h"
#include "platform/audio.h"
#include "platform/runtime_client.h"
#include "preview/end_notification.h"
#include "recorder/capture.h"

namespace sonavell::app {

using namespace main_window;

void onCreated() {
  recorder::whenTakeFull(onTakeFull);
  recorder::whenNotOpened(onCaptureNotOpened);
  preview::whenPlaybackEnds(onPreviewEnded);
  listCaptureDevices();
  rt().setSelectedIndex(kDeviceList, 1);  // with fewer than two devices: none, the default device
  rt().drawLine(kStatusStrip, 0, 0, rt().width(kStatusStrip), 0);  // the status strip's top edge
  BASS_Init(-1, 44100, 0, nullptr, nullptr);
  loadSpectrum();
}

}  // namespace sonavell::app
