// 按钮2, and the end of playback: starts a preview of the finished take from
// its beginning, or stops the one playing. The stream decodes the take's WAV
// image in place; 按钮1 stays disabled while it plays, so no recording can
// change the take under it.
#include <string>

#include "app/handlers.h"
#include "values/values.h"
#include "platform/audio.h"
#include "platform/runtime_client.h"
#include "preview/end_notification.h"
#include "app/preview_state.h"
#include "recorder/take.h"

namespace sonavell::preview {
namespace {

constexpr const char* kTimer = "时钟2";
constexpr const char* kStatus = "编辑框1";
constexpr const char* kElapsed = "编辑框2";

void startStream() {
  const HSTREAM stream = BASS_StreamCreateFile(TRUE, take::data(), 0, take::length(), 0);
  values::previewStream = stream;
  BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &endOfPlayback, nullptr);
  BASS_ChannelPlay(stream, TRUE);
  rt().setTag(kElapsed, rt().text(kElapsed));  // the recording's time, back at the stop
  rt().setText(kStatus, "试听中");
}

// The handle is cleared as it is freed, so a later end of that stream, or
// the free when a recording opens, finds nothing of it left.
void stopStream() {
  rt().setText(kStatus, "停止中");
  rt().setText(kElapsed, rt().tag(kElapsed));
  BASS_StreamFree(values::previewStream.exchange(0));
}

}  // namespace
}  // namespace sonavell::preview

namespace sonavell::app {

void onPreviewClick() {
  using namespace preview;
  const bool starting = rt().text(kButton) == kIdleCaption;
  rt().setText(kButton, starting ? kPlayingCaption : kIdleCaption);
  rt().setInterval(kTimer, starting ? 30 : 0);
  rt().setEnabled("按钮1", !starting);
  values::spectrumActive = starting ? 1 : 0;
  rt().repaint("画板2");
  if (starting)
    startStream();
  else
    stopStream();
}

}  // namespace sonavell::app
