// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The 44-byte header of a saved take, read field by field in little-endian
// order, and the file's audio as libsndfile reads it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonavell::e2e {

struct WavFields {
  std::string riff, wave, fmt, data;  // the four chunk and form tags
  uint32_t riffSize = 0, fmtSize = 0, dataSize = 0;
  uint16_t formatTag = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
  uint32_t sampleRate = 0, byteRate = 0;
};

// Nothing if the file is shorter than a header or cannot be read.
std::optional<WavFields> readWavFields(const std::string& path);

struct DecodedWav {
  int format = 0;  // libsndfile's SF_FORMAT_* word
  int sampleRate = 0, channels = 0;
  int64_t frames = 0;
  std::vector<float> samples;  // interleaved, full scale ±1
  std::string error;           // set when libsndfile refused the file
};

DecodedWav decodeWav(const std::string& path);

}  // namespace sonavell::e2e
