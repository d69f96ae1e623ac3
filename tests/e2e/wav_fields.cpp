// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/wav_fields.h"

#include <sndfile.h>

#include <fstream>
#include <iterator>

namespace sonavell::e2e {
namespace {

// Reads a saved WAV file back in two independent ways: one splits the first 44 bytes at fixed
// offsets, the other lets libsndfile parse the whole file. The header reader compares no tag and
// checks no value, so its caller sees the stored fields even when they are wrong.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
std::string tag(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

}  // namespace

std::optional<WavFields> readWavFields(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t h[44];
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return std::nullopt;
  WavFields f;
  f.riff = tag(h + 0);
  f.riffSize = u32(h + 4);
  f.wave = tag(h + 8);
  f.fmt = tag(h + 12);
  f.fmtSize = u32(h + 16);
  f.formatTag = u16(h + 20);
  f.channels = u16(h + 22);
  f.sampleRate = u32(h + 24);
  f.byteRate = u32(h + 28);
  f.blockAlign = u16(h + 32);
  f.bitsPerSample = u16(h + 34);
  f.data = tag(h + 36);
  f.dataSize = u32(h + 40);
  return f;
}

DecodedWav decodeWav(const std::string& path) {
  DecodedWav out;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    out.error = sf_strerror(nullptr);
    return out;
  }
  out.format = info.format;
  out.sampleRate = info.samplerate;
  out.channels = info.channels;
  out.frames = info.frames;
  // The buffer is counted in samples but the read in frames: 100 stereo frames need 200 floats.
  out.samples.resize(size_t(info.frames) * size_t(info.channels));
  const sf_count_t got = sf_readf_float(file, out.samples.data(), info.frames);
  // A read that delivers fewer frames leaves no zero tail; `frames` still keeps the count the
  // header gave.
  out.samples.resize(size_t(got) * size_t(info.channels));
  sf_close(file);
  return out;
}

}  // namespace sonavell::e2e
