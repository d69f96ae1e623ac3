// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The streams' converter over SDL's audio stream, SDL's own resampler.
//
// Threading: made on any thread; a converter is then used by one thread at
// a time (converter.h), the output thread.
#pragma once

#include <memory>

#include "platform/audio/core/converter.h"

namespace sonavell::audio {

// A converter from `format`, as floats, to the output's stereo floats; null
// (with SDL's error set) when SDL cannot convert that layout. A ConverterMaker.
std::unique_ptr<Converter> newConverter(const Format& format, DWORD outputRate);

}  // namespace sonavell::audio
