#include "recorder/take.h"

#include "recorder/take_buffer.h"

namespace sonavell::take {
namespace {

// Reserves nothing until the first recording starts.
recorder::TakeBuffer& buffer() {
  static recorder::TakeBuffer take;
  return take;
}

}  // namespace

void empty() { buffer().empty(); }
void setFrameBytes(uint32_t bytes) { buffer().setFrameBytes(bytes); }
bool append(const void* bytes, uint32_t length) { return buffer().append(bytes, length); }
uint32_t length() { return buffer().length(); }
const uint8_t* data() { return buffer().data(); }

void complete(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels) {
  buffer().complete(sampleRate, bitsPerSample, channels);
}

void release() { buffer().release(); }

}  // namespace sonavell::take
