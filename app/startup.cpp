// Start-up: the window exists, no input has been handled yet.
#include "app/device_list.h"
#include "app/handlers.h"
#include "app/spectrum_drawing.h"
#include "platform/audio.h"
#include "platform/runtime_client.h"

namespace sonavell::app {

void onCreated() {
  listCaptureDevices();
  rt().setSelectedIndex("组合框1", 1);  // with fewer than two devices: none, the default device
  rt().drawLine("画板1", 0, 0, rt().width("画板1"), 0);  // the status strip's top edge
  BASS_Init(-1, 44100, 0, nullptr, nullptr);
  spectrumModule = spectrum::loadModule("BASS");
  if (spectrumModule) spectrumModule->初始化频谱("画板2");
}

}  // namespace sonavell::app
