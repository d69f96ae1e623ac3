#include "app/spectrum_drawing.h"

#include "platform/runtime_client.h"

namespace sonavell::app {

void drawSpectrumFrame(uint32_t channel) {
  if (!spectrumModule) return;
  spectrumModule->开始绘制频谱(channel, rt().checked("单选框2") ? 1 : 0);
}

}  // namespace sonavell::app
