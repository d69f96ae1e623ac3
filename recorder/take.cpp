#include "recorder/take.h"

#include <optional>

#include "recorder/take_buffer.h"
#include "recorder/take_limit.h"

namespace sonavell::take {
namespace {

// Reserves nothing until the first recording starts.
std::optional<recorder::TakeBuffer>& slot() {
  static std::optional<recorder::TakeBuffer> take{std::in_place};
  return take;
}

recorder::TakeBuffer& buffer() { return *slot(); }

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

void setSampleByteLimit(uint32_t sampleByteLimit) {
  slot().reset();
  slot().emplace(sampleByteLimit ? sampleByteLimit : recorder::kTakeMaxSampleBytes);
}

}  // namespace sonavell::take
