// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Sample and FFT data of a channel's history, as BASS_ChannelGetData gives it.
//
// Threading: any thread; the history they read guards itself (history.h).
#pragma once

#include <cstddef>

#include "platform/audio/core/history.h"

namespace sonavell::audio {

inline constexpr size_t fftFrames = 2048;
inline constexpr size_t fftBins = 1024;

// The newest `frames` frames as interleaved floats into `out`.
void latestFloats(const History& history, float* out, size_t frames);

// 1024 magnitudes of the Hann-windowed 2048-point FFT of the newest 2048
// frames, channels averaged. Bin k is |X[k]| / 512, so a full-scale sine at a
// bin centre reads 1.0 there (0.5 in each neighbour); bin 0 is halved, so a
// constant c reads |c| there (and in bin 1, the window's leakage).
// False when the FFT could not be set up (out is then untouched). Asked again
// of the same frames on the same thread, the answer is the last one, not
// worked out anew: the spectrum asks every 30 ms, a recording's history
// changes every 100 ms.
bool fft2048(const History& history, float* out);

}  // namespace sonavell::audio
