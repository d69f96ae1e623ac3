#include "preview/channel_length.h"

#include <cmath>
#include <limits>

#include "platform/audio.h"

namespace sonavell::preview {

float channelLengthSeconds(uint32_t channel) {
  const QWORD bytes = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
  return static_cast<float>(BASS_ChannelBytes2Seconds(channel, bytes));
}

int32_t secondsLeft(float length, float position) {
  const double left = double(length) - double(position);
  if (std::isnan(left)) return -1;
  // A cast of a double outside the int32 range is undefined, so those clamp.
  if (left >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (left <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(left);
}

}  // namespace sonavell::preview
