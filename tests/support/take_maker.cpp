// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/take_maker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "recorder/take.h"

namespace sonavell::test {
namespace {

// Appends one sample, low byte first, from a value between -1 and 1. Eight-bit samples are
// unsigned around 128, so 1 gives 255 and -1 gives 1. Sixteen-bit ones are signed: -0.5 rounds to
// -16384, stored as 00 C0. Any other depth is written as a 32-bit float.
void putSample(std::vector<uint8_t>& out, uint16_t bits, double value) {
  if (bits == 8) {
    out.push_back(static_cast<uint8_t>(std::lround(128 + 127 * value)));
  } else if (bits == 16) {
    const auto v = static_cast<int16_t>(std::lround(32767 * value));
    out.push_back(uint8_t(v & 0xff));
    out.push_back(uint8_t((v >> 8) & 0xff));
  } else {
    const float f = static_cast<float>(value);
    uint32_t u;
    static_assert(sizeof u == sizeof f);
    std::memcpy(&u, &f, sizeof u);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t((u >> shift) & 0xff));
  }
}

}  // namespace

std::vector<uint8_t> toneSamples(const TakeRecipe& recipe) {
  // The cast drops a part frame, so the tone holds whole frames only.
  const auto frames = static_cast<uint64_t>(recipe.seconds * recipe.sampleRate);
  std::vector<uint8_t> samples;
  samples.reserve(frames * 2 * (recipe.bitsPerSample / 8));
  for (uint64_t i = 0; i < frames; ++i) {
    const double v = std::sin(2 * std::numbers::pi * 1000.0 * double(i) / recipe.sampleRate);
    putSample(samples, recipe.bitsPerSample, v);
    putSample(samples, recipe.bitsPerSample, v / 2);
  }
  return samples;
}

std::vector<uint8_t> makeTake(const TakeRecipe& recipe) {
  const std::vector<uint8_t> samples = toneSamples(recipe);
  recorder::take::empty();
  // Dividing the rate first keeps each block to whole frames: 44100 Hz at 16 bits gives 4410
  // frames, or 17640 bytes.
  const size_t block = (recipe.sampleRate / 10) * 2 * (recipe.bitsPerSample / 8);
  for (size_t at = 0; at < samples.size(); at += block) {
    // The last block may be shorter: 44100 bytes go in as 17640, 17640 and 8820.
    const size_t n = std::min(block, samples.size() - at);
    recorder::take::append(samples.data() + at, static_cast<uint32_t>(n));
  }
  recorder::take::complete(recipe.sampleRate, recipe.bitsPerSample, 2);
  return takeBytes();
}

std::vector<uint8_t> takeBytes() {
  const uint8_t* data = recorder::take::data();
  // A null pointer from the take buffer becomes an empty vector.
  return data ? std::vector<uint8_t>(data, data + recorder::take::length())
              : std::vector<uint8_t>{};
}

}  // namespace sonavell::test
