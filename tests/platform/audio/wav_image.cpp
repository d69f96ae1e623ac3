#include "tests/platform/audio/wav_image.h"

namespace sonavell::audio::test {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void putTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<uint8_t> wavImage(const std::vector<uint8_t>& data, int rate, int bytesPerSample) {
  const auto size = static_cast<uint32_t>(data.size());
  const uint16_t channels = 2;
  const auto bits = static_cast<uint16_t>(8 * bytesPerSample);
  std::vector<uint8_t> out;
  putTag(out, "RIFF");
  put32(out, size + 36);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, bits == 32 ? 3 : 1);
  put16(out, channels);
  put32(out, static_cast<uint32_t>(rate));
  put32(out, static_cast<uint32_t>(rate) * channels * bits / 8);  // byte rate
  put16(out, static_cast<uint16_t>(channels * bits / 8));        // block align
  put16(out, bits);
  putTag(out, "data");
  put32(out, size);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace sonavell::audio::test
