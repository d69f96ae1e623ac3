#include "recorder/monitor.h"

#include "app/handlers.h"
#include "values/values.h"
#include "platform/audio.h"
#include "platform/runtime_client.h"
#include "app/capture_settings.h"

namespace sonavell::recorder {
namespace {

constexpr DWORD kFormatFlags = BASS_SAMPLE_8BITS | BASS_SAMPLE_FLOAT;

HSTREAM createMonitor(uint32_t rate, uint32_t flags) {
  return BASS_StreamCreate(rate, kChannels, flags, STREAMPROC_PUSH, nullptr);
}

}  // namespace

void matchMonitorLayout(uint32_t rate, uint32_t flags) {
  const HSTREAM old = values::monitorStream;
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(old, &info)) return;  // no monitor: nothing to match
  if (info.freq == rate && info.chans == kChannels && (info.flags & kFormatFlags) == (flags & kFormatFlags))
    return;
  values::monitorStream = createMonitor(rate, flags);
  BASS_StreamFree(old);
}

}  // namespace sonavell::recorder

namespace sonavell::app {

void onMonitorClick() {
  BASS_StreamFree(values::monitorStream);
  if (!rt().checked("选择框1")) return;
  values::monitorStream = recorder::createMonitor(recorder::sampleRate(), recorder::sampleFlags());
}

}  // namespace sonavell::app
