// Start-up: the window exists, no input has been handled yet.
#include <string>

#include "app/handlers.h"
#include "app/spectrum_drawing.h"
#include "platform/audio.h"
#include "platform/runtime_client.h"

namespace sonavell::app {
namespace {

// One entry per capture device, in the library's order, so an entry's index
// is its device number. Every device is listed, whatever its flags say.
void listCaptureDevices() {
  BASS_DEVICEINFO info{};
  for (DWORD n = 0; BASS_RecordGetDeviceInfo(n, &info); ++n)
    rt().addEntry("组合框1", info.name ? info.name : "", static_cast<int32_t>(n));
}

}  // namespace

void onCreated() {
  listCaptureDevices();
  rt().setSelectedIndex("组合框1", 1);  // with fewer than two devices: none, the default device
  rt().drawLine("画板1", 0, 0, rt().width("画板1"), 0);  // the status strip's top edge
  BASS_Init(-1, 44100, 0, nullptr, nullptr);
  spectrumModule = spectrum::loadModule("BASS");
  if (spectrumModule) spectrumModule->初始化频谱("画板2");
}

}  // namespace sonavell::app
