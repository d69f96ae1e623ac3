#include "recorder/capture.h"

#include <atomic>
#include <string>

#include "app/handlers.h"
#include "app/values.h"
#include "platform/runtime_client.h"
#include "recorder/capture_settings.h"
#include "recorder/monitor.h"
#include "recorder/take.h"

namespace sonavell::recorder {
namespace {

// Counts openings and closings, so a stop posted for a full take never
// reaches a later recording that the user started meanwhile.
std::atomic<uint32_t> generation{0};
// Set once per recording, by the block that found the take full.
std::atomic<bool> stopPosted{false};

void stopFullRecording(uint32_t postedIn) {
  if (generation.load() != postedIn || rt().text("按钮1") != "停止录音") return;
  app::onRecordClick();
}

}  // namespace

bool openCapture() {
  BASS_StreamFree(values::previewStream);
  BASS_RecordInit(deviceNumber());
  const uint32_t rate = sampleRate();
  const uint32_t flags = sampleFlags();
  take::setFrameBytes(frameBytes(flags));
  matchMonitorLayout(rate, flags);
  generation.fetch_add(1);
  stopPosted.store(false);
  // Known before the first block, so a pause pressed at once reaches this
  // recording and not the last one.
  const HRECORD handle = BASS_RecordStart(rate, kChannels, flags, captureCallback, nullptr);
  if (handle != 0) values::captureHandle = handle;
  return handle != 0;
}

BOOL captureCallback(HRECORD handle, const void* buffer, DWORD length, void*) {
  values::captureHandle = handle;
  values::lastBlockSize = length;
  if (!take::append(buffer, length) && !stopPosted.exchange(true)) {
    const uint32_t now = generation.load();
    rt().post([now] { stopFullRecording(now); });
  }
  BASS_StreamPutData(values::monitorStream, buffer, length);
  BASS_ChannelPlay(values::monitorStream, FALSE);
  return TRUE;
}

void pauseCapture() { BASS_ChannelPause(values::captureHandle); }
void resumeCapture() { BASS_ChannelPlay(values::captureHandle, FALSE); }

void closeCapture() {
  BASS_RecordFree();
  generation.fetch_add(1);
}

}  // namespace sonavell::recorder
