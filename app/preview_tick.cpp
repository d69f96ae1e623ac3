// 时钟2, every 30 ms while a preview plays: one spectrum frame of the
// playback, and the time left in place of the elapsed time.
#include <string>

#include "app/channel_seconds.h"
#include "app/duration_text.h"
#include "app/handlers.h"
#include "app/spectrum_drawing.h"
#include "values/values.h"
#include "platform/runtime_client.h"
#include "preview/channel_length.h"

namespace sonavell::app {

void onPreviewTick() {
  const uint32_t stream = values::previewStream.load();
  drawSpectrumFrame(stream);  // no signal test: a quiet passage still draws
  const int32_t left = preview::secondsLeft(preview::channelLengthSeconds(stream), channelSeconds(stream));
  rt().setText("编辑框2", "剩余时间 " + durationText(left));
}

}  // namespace sonavell::app
