// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The WAV header of a completed take, byte by byte, and as a reference reader
// sees the whole image.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <vector>

#include "recorder/take_buffer.h"
#include "tests/recorder/memory_sndfile.h"

namespace sonavell::recorder {
namespace {

// Builds takes from known sample bytes and compares the 44 header bytes in front of them with a
// list put together here from little-endian pieces. The table cases then open the same bytes
// through libsndfile, which has to report the same format, rate, frame count and samples. Two
// plain tests add an odd-length take and a byte rate too large for 32 bits.
std::vector<uint8_t> le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
// Copies exactly four characters and leaves out the terminator, so "fmt " needs its trailing
// space.
std::vector<uint8_t> tag(const char* t) { return {t, t + 4}; }

// The header as its layout reads, written out by hand.
std::vector<uint8_t> expectedHeader(uint32_t data, uint16_t tagValue, uint32_t rate,
                                    uint32_t byteRate, uint16_t align, uint16_t bits) {
  std::vector<uint8_t> h;
  // The RIFF size does not count its own tag and size field, hence data + 44 - 8. The 16 is the
  // length of the six format fields: 2 + 2 + 4 + 4 + 2 + 2.
  for (const auto& part :
       {tag("RIFF"), le32(data + 36), tag("WAVE"), tag("fmt "), le32(16), le16(tagValue), le16(2),
        le32(rate), le32(byteRate), le16(align), le16(bits), tag("data"), le32(data)})
    h.insert(h.end(), part.begin(), part.end());
  return h;
}

struct HeaderCase {
  const char* name;
  uint32_t rate;
  uint16_t bits;
  uint32_t dataBytes;
  uint16_t formatTag;
  uint32_t byteRate;
  uint16_t blockAlign;
  int sndfileSubtype;
};

const HeaderCase kHeaderCases[] = {
    {"cd_16bit_one_second", 44100, 16, 176400, 1, 176400, 4, SF_FORMAT_PCM_16},
    {"studio_32bit_float", 48000, 32, 38400, 3, 384000, 8, SF_FORMAT_FLOAT},
    {"telephone_8bit", 8000, 8, 1600, 1, 16000, 2, SF_FORMAT_PCM_U8},
    {"fm_16bit", 22050, 16, 8820, 1, 88200, 4, SF_FORMAT_PCM_16},
};

class WavHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(WavHeader, IsWrittenFieldByFieldAndReadBackByLibsndfile) {
  const HeaderCase& c = GetParam();
  std::vector<uint8_t> samples(c.dataBytes);
  // 7 is odd, so the pattern runs through all 256 byte values before it repeats, and a shifted or
  // dropped byte shows.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7 + 3);

  TakeBuffer take;
  take.empty();
  ASSERT_TRUE(take.append(samples.data(), uint32_t(samples.size())));
  take.complete(c.rate, c.bits, 2);

  // Fatal, because the next lines read the header and the samples straight from the take's memory.
  ASSERT_EQ(take.length(), c.dataBytes + 44);
  const std::vector<uint8_t> header(take.data(), take.data() + 44);
  EXPECT_EQ(header,
            expectedHeader(c.dataBytes, c.formatTag, c.rate, c.byteRate, c.blockAlign, c.bits));
  EXPECT_EQ(0, std::memcmp(take.data() + 44, samples.data(), samples.size()));

  MemorySndfile file(take.data(), take.length());
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file.info().format, SF_FORMAT_WAV | c.sndfileSubtype);
  EXPECT_EQ(file.info().channels, 2);
  EXPECT_EQ(file.info().samplerate, int(c.rate));
  EXPECT_EQ(file.info().frames, sf_count_t(c.dataBytes / c.blockAlign));
  EXPECT_EQ(file.rawSamples(c.dataBytes), samples);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavHeader, testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavHeaderFields, AnOddTakeGetsNoPadByte) {
  TakeBuffer take;
  take.empty();
  const uint8_t three[3] = {1, 2, 3};
  ASSERT_TRUE(take.append(three, 3));
  take.complete(8000, 8, 2);
  EXPECT_EQ(take.length(), 47u);
  // The size field keeps the true count of 3, and the last sample byte ends the take.
  EXPECT_EQ(std::vector<uint8_t>(take.data() + 40, take.data() + 47),
            (std::vector<uint8_t>{3, 0, 0, 0, 1, 2, 3}));
}

TEST(WavHeaderFields, ARateNoListOffersSaturatesTheByteRateInsteadOfWrapping) {
  uint8_t h[44];
  // Two 32-bit channels make 8 bytes a frame. 0xFFFFFFFF × 8 would wrap to 0xFFFFFFF8, so the
  // lowest byte tells saturation from wrapping.
  writeWavHeader(h, 8, 0xFFFFFFFFu, 32, 2);
  EXPECT_EQ(std::vector<uint8_t>(h + 28, h + 32), le32(0xFFFFFFFFu));
  EXPECT_EQ(std::vector<uint8_t>(h + 24, h + 28), le32(0xFFFFFFFFu));
}

}  // namespace
}  // namespace sonavell::recorder
