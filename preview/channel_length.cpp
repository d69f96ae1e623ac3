// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/channel_length.h"

#include "platform/audio.h"

namespace sonavell::preview {

float channelLengthSeconds(uint32_t channel) {
  const QWORD bytes = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
  return static_cast<float>(BASS_ChannelBytes2Seconds(channel, bytes));
}

}  // namespace sonavell::preview
