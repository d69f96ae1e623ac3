// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The recording tick (every 30 ms while recording) and the indicator tick
// (every 700 ms, always): the readouts, the silence test, and who paints the
// spectrum canvas.
#include "app/channel_seconds.h"
#include "app/device_list.h"
#include "app/duration_text.h"
#include "app/handlers.h"
#include "app/size_text.h"
#include "app/spectrum_drawing.h"
#include "app/take_size_readout.h"
#include "app/windows/main_window.h"
#include "platform/audio.h"
#include "platform/runtime_client.h"
#include "values/values.h"

namespace sonavell::app {

using namespace main_window;

namespace {

// After this many silent ticks in a row (about 1.2 s) the canvas goes to the
// indicator, so a short pause in speech does not make the picture flicker.
constexpr int32_t kSilentGrace = 40;
constexpr DWORD kLevelFailed = 0xFFFFFFFF;

// Only the left channel is tested.
bool silent(DWORD level) { return level == kLevelFailed || (level & 0xFFFF) < 500; }

void showSizes() {
  rt().setText(kBlockSizeBox, "每帧大小 " + sizeText(values::lastBlockSize));
  showTakeSize();
}

}  // namespace

void onRecordingTick() {
  ++values::statusTicks;
  const DWORD level = BASS_ChannelGetLevel(values::captureHandle);
  const int32_t elapsed = wholeSeconds(channelSeconds(values::captureHandle));
  rt().setText(kElapsedBox, "录制时间 " + durationText(elapsed));
  if (values::statusTicks == 5) showSizes();
  if (values::statusTicks == 25) values::statusTicks = 0;
  if (silent(level)) {
    if (++values::silentTicks > kSilentGrace) {
      values::spectrumActive = 0;
      return;
    }
  } else {
    values::silentTicks = 0;
    giveCanvasToSpectrum();
  }
  drawSpectrumFrame(values::captureHandle);
}

void onIndicatorTick() {
  listCaptureDevicesIfUnread();  // a sound server that had not answered at start-up
  if (values::spectrumActive != 0) return;
  rt().clear(kSpectrumCanvas);
  rt().setVisible(kIndicatorLabel, !rt().visible(kIndicatorLabel));
}

}  // namespace sonavell::app
