// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/capture.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/runtime_client.h"
#include "recorder/early_blocks.h"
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
void (*notOpenedHandler)() = nullptr;
// Set by the window thread once the new take is empty and ready; until then
// the callback holds its blocks back (the last take is still there).
std::atomic<bool> intoTake{false};
EarlyBlocks early;
constexpr size_t kEarlyRoomSeconds = 1;

void reportFullTake(uint32_t postedIn) {
  if (generation.load() != postedIn || !takeFullHandler) return;
  takeFullHandler();
}

// On the library's sync thread: the device of the recording opened in
// `user`'s generation could not be opened.
void notOpened(HSYNC, DWORD, DWORD, void* user) {
  const auto in = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user));
  rt().post([in] {
    if (generation.load() == in && notOpenedHandler) notOpenedHandler();
  });
}

// False when the take is full.
bool intoTakeInOrder(const void* buffer, uint32_t length) {
  if (!intoTake.load(std::memory_order_acquire)) {
    early.keep(buffer, length);
    return true;
  }
  return early.handOver(recorder::take::append) && recorder::take::append(buffer, length);
}

}  // namespace

void whenTakeFull(void (*handler)()) { takeFullHandler = handler; }
void whenNotOpened(void (*handler)()) { notOpenedHandler = handler; }

bool openCapture(int device, uint32_t rate, uint32_t flags) {
  BASS_StreamFree(values::previewStream);
  matchMonitorLayout(rate, flags);
  const uint32_t mine = generation.fetch_add(1) + 1;
  stopPosted.store(false);
  intoTake.store(false);
  early.prepare(size_t{kEarlyRoomSeconds} * rate * frameBytes(flags));
  BASS_RecordInit(device);
  const HRECORD handle = BASS_RecordStart(rate, kChannels, flags, captureCallback, nullptr);
  if (handle == 0) return false;
  // Known before the first block, so a pause pressed at once reaches this
  // recording and not the last one.
  values::captureHandle = handle;
  // The first take reserves its address space with its first block, once
  // the device is open: on a sound server it opens on the recording's own
  // thread after the start returned, and the threads, stacks and memory
  // pool that opening makes must find the room the reservation would take.
  recorder::take::empty(false);
  recorder::take::setFrameBytes(frameBytes(flags));
  intoTake.store(true, std::memory_order_release);
  // On a sound server the device opens after the start returned, and one
  // that cannot be opened is told then.
  BASS_ChannelSetSync(handle, BASS_SYNC_DEV_FAIL, 0, notOpened,
                      reinterpret_cast<void*>(static_cast<uintptr_t>(mine)));
  return true;
}

BOOL captureCallback(HRECORD handle, const void* buffer, DWORD length, void*) {
  values::captureHandle = handle;
  values::lastBlockSize = length;
  if (!intoTakeInOrder(buffer, length) && !stopPosted.exchange(true)) {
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
  // No block comes any more: what was held back for lack of a next one goes
  // in now, from this thread, the take's one writer from here on.
  if (intoTake.exchange(false)) early.handOver(recorder::take::append);
}

}  // namespace sonavell::recorder
