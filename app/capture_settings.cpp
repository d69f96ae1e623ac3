#include "app/capture_settings.h"

#include "platform/audio.h"
#include "platform/runtime_client.h"

namespace sonavell::recorder {
namespace {

constexpr const char* kDeviceList = "组合框1";
constexpr const char* kRateList = "组合框2";
constexpr const char* kFormatList = "组合框3";

uint32_t selectedValue(const char* list) {
  return static_cast<uint32_t>(rt().entryValue(list, rt().selectedIndex(list)));
}

uint32_t bytesPerSample(uint32_t flags) {
  if (flags & BASS_SAMPLE_FLOAT) return 4;
  return (flags & BASS_SAMPLE_8BITS) ? 1 : 2;
}

}  // namespace

int deviceNumber() { return rt().selectedIndex(kDeviceList); }
uint32_t sampleRate() { return selectedValue(kRateList); }
uint32_t sampleFlags() { return selectedValue(kFormatList); }

uint16_t bitsPerSample() {
  const int index = rt().selectedIndex(kFormatList);
  // The list's order gives the width. Without a selection the flags read 0,
  // which the library records as 16-bit, so the header says the same.
  if (index < 0 || index > 2) return static_cast<uint16_t>(8 * bytesPerSample(sampleFlags()));
  return static_cast<uint16_t>(8 << index);
}

uint32_t frameBytes(uint32_t flags) { return kChannels * bytesPerSample(flags); }

}  // namespace sonavell::recorder
