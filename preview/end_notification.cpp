#include "preview/end_notification.h"

#include "app/handlers.h"
#include "values/values.h"
#include "platform/runtime_client.h"
#include "app/preview_state.h"

namespace sonavell::preview {

void endOfPlayback(HSYNC, DWORD channel, DWORD, void*) {
  rt().post([channel] { stopAtEnd(channel); });
}

void stopAtEnd(uint32_t stream) {
  if (stream == 0 || values::previewStream.load() != stream || !playing()) return;
  app::onPreviewClick();
}

}  // namespace sonavell::preview
