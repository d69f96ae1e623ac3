// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a stream's frames go through on their way to the mix: from the
// stream's own layout, as floats, to the output's stereo floats at the
// output's rate. The core only feeds and drains it; which resampler does
// the work is the driver layer's (sdl/sdl_converter.h), handed in when a
// stream is made.
//
// Threading: one thread at a time (a stream's render lock guards it).
#pragma once

#include <cstddef>
#include <memory>

#include "platform/audio.h"
#include "platform/audio/core/sample_format.h"

namespace sonavell::audio {

class Converter {
 public:
  virtual ~Converter() = default;
  // Takes `bytes` of whole input frames; false when it cannot.
  virtual bool put(const float* frames, size_t bytes) = 0;
  // Up to `bytes` of converted output into `out`; what it gave.
  virtual size_t get(float* out, size_t bytes) = 0;
  // Converted output ready to get now.
  virtual size_t available() const = 0;
  // Lets out what it held back for more input (the end of what comes).
  virtual void flush() = 0;
  // Drops everything held, as if new.
  virtual void clear() = 0;
};

// Makes a converter from `format` to the output's stereo floats at
// `outputRate`; null when that layout cannot be converted.
using ConverterMaker = std::unique_ptr<Converter> (*)(const Format& format, DWORD outputRate);

}  // namespace sonavell::audio
