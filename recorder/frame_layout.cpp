// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/frame_layout.h"

#include "platform/audio.h"

namespace sonavell::recorder {

uint32_t bytesPerSample(uint32_t flags) {
  // Float wins if both flags are set.
  if (flags & BASS_SAMPLE_FLOAT) return 4;
  return (flags & BASS_SAMPLE_8BITS) ? 1 : 2;
}

uint32_t frameBytes(uint32_t flags) { return kChannels * bytesPerSample(flags); }

}  // namespace sonavell::recorder
