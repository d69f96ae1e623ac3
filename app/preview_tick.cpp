// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 时钟2, every 30 ms while a preview plays: one spectrum frame of the
// playback, and the time left in place of the elapsed time.
#include <string>

#include "app/channel_seconds.h"
#include "app/duration_text.h"
#include "app/handlers.h"
#include "app/spectrum_drawing.h"
#include "app/windows/main_window.h"
#include "platform/runtime_client.h"
#include "preview/channel_length.h"
#include "values/values.h"

namespace sonavell::app {

void onPreviewTick() {
  const uint32_t stream = values::previewStream.load();
  drawSpectrumFrame(stream);  // no signal test: a quiet passage still draws
  // Worked out in double precision: the difference of two singles is exact there.
  const double left =
      double(preview::channelLengthSeconds(stream)) - double(channelSeconds(stream));
  rt().setText(main_window::kElapsedBox, "剩余时间 " + durationText(wholeSeconds(left)));
}

}  // namespace sonavell::app
