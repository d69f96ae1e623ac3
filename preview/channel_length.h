// How long a channel is, in seconds: its byte length through the library's
// conversion, narrowed to single precision like the position beside it.
#pragma once

#include <cstdint>

namespace sonavell::preview {

float channelLengthSeconds(uint32_t channel);

// The time left from a length and a position, worked out in double precision
// and cut toward zero to whole seconds. Negative when a query failed; a NaN
// reads -1 and what no 32-bit count can hold saturates.
int32_t secondsLeft(float length, float position);

}  // namespace sonavell::preview
