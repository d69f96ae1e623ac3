// Start-up: the window exists, no input has been handled yet.
#include <string>

#include "app/handlers.h"
#include "app/spectrum_drawing.h"
#include "app/windows/main_window.h"
#include "platform/audio.h"
#include "platform/runtime_client.h"
#include "preview/end_notification.h"
#include "recorder/capture.h"

namespace sonavell::app {

using namespace main_window;

namespace {

// One entry per capture device, in the library's order, so an entry's index
// is its device number. Every device is listed, whatever its flags say.
void listCaptureDevices() {
  BASS_DEVICEINFO info{};
  for (DWORD n = 0; BASS_RecordGetDeviceInfo(n, &info); ++n)
    rt().addEntry(kDeviceList, info.name ? info.name : "", static_cast<int32_t>(n));
}

}  // namespace

void onCreated() {
  recorder::whenTakeFull(onTakeFull);
  preview::whenPlaybackEnds(onPreviewEnded);
  listCaptureDevices();
  rt().setSelectedIndex(kDeviceList, 1);  // with fewer than two devices: none, the default device
  rt().drawLine(kStatusStrip, 0, 0, rt().width(kStatusStrip), 0);  // the status strip's top edge
  BASS_Init(-1, 44100, 0, nullptr, nullptr);
  loadSpectrum();
}

}  // namespace sonavell::app
