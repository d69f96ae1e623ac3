#include "app/channel_seconds.h"

#include <cmath>

#include "platform/audio.h"

namespace sonavell::app {

float channelSeconds(uint32_t channel) {
  const QWORD bytes = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
  return static_cast<float>(BASS_ChannelBytes2Seconds(channel, bytes));
}

int32_t wholeSeconds(float seconds) {
  if (std::isnan(seconds)) return -1;
  if (seconds >= 2147483520.0f) return INT32_MAX;  // the largest float below 2^31
  if (seconds <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(seconds);
}

}  // namespace sonavell::app
