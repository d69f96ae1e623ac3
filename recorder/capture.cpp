// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/capture.h"

#include <atomic>
#include <string>

#include "platform/runtime_client.h"
#include "recorder/frame_layout.h"
#include "recorder/monitor.h"
#include "recorder/take.h"
#include "values/values.h"

namespace sonavell::recorder {
namespace {

// Counts openings and closings, so a stop posted for a full take never
// reaches a later recording that the user started meanwhile.
std::atomic<uint32_t> generation{0};
// Set once per recording, by the block that found the take full.
std::atomic<bool> stopPosted{false};
// Window thread only.
void (*takeFullHandler)() = nullptr;

void reportFullTake(uint32_t postedIn) {
  if (generation.load() != postedIn || !takeFullHandler) return;
  takeFullHandler();
}

}  // namespace

void whenTakeFull(void (*handler)()) { takeFullHandler = handler; }

bool openCapture(int device, uint32_t rate, uint32_t flags) {
  BASS_StreamFree(values::previewStream);
  BASS_RecordInit(device);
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
    rt().post([now] { reportFullTake(now); });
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
