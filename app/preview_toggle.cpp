// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 按钮2, and the end of playback: starts a preview of the finished take from
// its beginning, or stops the one playing. The stream decodes the take's WAV
// image in place; 按钮1 stays disabled while it plays, so no recording can
// change the take under it.
#include <string>

#include "app/handlers.h"
#include "app/preview_state.h"
#include "app/spectrum_drawing.h"
#include "app/windows/main_window.h"
#include "platform/runtime_client.h"
#include "preview/playback.h"
#include "recorder/take.h"
#include "values/values.h"

namespace sonavell::app {

using namespace main_window;

namespace {

void startPreview() {
  preview::startPlayback(recorder::take::data(), recorder::take::length());
  rt().setTag(kElapsedBox, rt().text(kElapsedBox));  // the recording's time, back at the stop
  rt().setText(kStatusBox, "试听中");
}

void stopPreview() {
  rt().setText(kStatusBox, "停止中");
  rt().setText(kElapsedBox, rt().tag(kElapsedBox));
  preview::stopPlayback();
}

}  // namespace

void onPreviewClick() {
  const bool starting = rt().text(kPreviewButton) == kPreviewIdleCaption;
  rt().setText(kPreviewButton, starting ? kPreviewPlayingCaption : kPreviewIdleCaption);
  rt().setInterval(kPreviewTimer, starting ? 30 : 0);
  rt().setEnabled(kRecordButton, !starting);
  if (starting)
    giveCanvasToSpectrum();
  else
    values::spectrumActive = 0;
  rt().repaint(kSpectrumCanvas);
  if (starting)
    startPreview();
  else
    stopPreview();
}

// The stream has played to its end: the preview stops as the button would
// stop it, unless the user stopped it already.
void onPreviewEnded() {
  if (previewPlaying()) onPreviewClick();
}

}  // namespace sonavell::app
