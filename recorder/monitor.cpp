// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/monitor.h"

#include "platform/audio.h"
#include "recorder/frame_layout.h"
#include "values/values.h"

namespace sonavell::recorder {
namespace {

// The flags that decide the sample type; a difference in any other flag does not make
// matchMonitorLayout() replace the stream.
constexpr DWORD kFormatFlags = BASS_SAMPLE_8BITS | BASS_SAMPLE_FLOAT;

HSTREAM createMonitor(uint32_t rate, uint32_t flags) {
  return BASS_StreamCreate(rate, kChannels, flags, STREAMPROC_PUSH, nullptr);
}

}  // namespace

void openMonitor(uint32_t rate, uint32_t flags) {
  values::monitorStream = createMonitor(rate, flags);
}

void closeMonitor() { BASS_StreamFree(values::monitorStream); }

void matchMonitorLayout(uint32_t rate, uint32_t flags) {
  const HSTREAM old = values::monitorStream;
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(old, &info)) return;  // no monitor: nothing to match
  if (info.freq == rate && info.chans == kChannels &&
      (info.flags & kFormatFlags) == (flags & kFormatFlags))
    return;
  // The new handle is stored before the old stream is freed, so values::monitorStream does not
  // name a freed stream in between. When creation fails it holds 0, and the old stream goes all
  // the same.
  values::monitorStream = createMonitor(rate, flags);
  BASS_StreamFree(old);
}

}  // namespace sonavell::recorder
