// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/channel_seconds.h"

#include <cmath>
#include <limits>

#include "platform/audio.h"

namespace sonavell::app {

float channelSeconds(uint32_t channel) {
  const QWORD bytes = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
  return static_cast<float>(BASS_ChannelBytes2Seconds(channel, bytes));
}

int32_t wholeSeconds(double seconds) {
  if (std::isnan(seconds)) return -1;
  // A cast of a double outside the int32 range is undefined, so those clamp.
  if (seconds >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (seconds <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(seconds);
}

}  // namespace sonavell::app
