// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/channel_data.h"

#include <kiss_fftr.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

namespace sonavell::audio {

namespace {

const std::array<float, fftFrames>& hannWindow() {
  static const auto window = [] {
    std::array<float, fftFrames> w{};
    for (size_t i = 0; i < fftFrames; ++i)
      w[i] = static_cast<float>(
          0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / fftFrames));
    return w;
  }();
  return window;
}

// kissfft keeps scratch space in its configuration, so each thread has its own.
struct FftSetup {
  kiss_fftr_cfg cfg = kiss_fftr_alloc(fftFrames, 0, nullptr, nullptr);
  std::vector<float> frames;
  std::array<kiss_fft_scalar, fftFrames> input{};
  std::array<kiss_fft_cpx, fftFrames / 2 + 1> spectrum{};
  // The last answer and the frames it was worked out from.
  std::optional<HistoryMark> mark;
  std::array<float, fftBins> bins{};
  ~FftSetup() { kiss_fftr_free(cfg); }
};

}  // namespace

void latestFloats(const History& history, float* out, size_t frames) {
  history.latest(out, frames);
}

namespace {

void transform(const History& history, FftSetup& setup, float* out) {
  const DWORD channels = history.channels();
  setup.frames.resize(fftFrames * channels);
  history.latest(setup.frames.data(), fftFrames);
  const auto& window = hannWindow();
  const float perChannel = 1.0f / static_cast<float>(channels);
  for (size_t i = 0; i < fftFrames; ++i) {
    float sum = 0.0f;
    for (DWORD c = 0; c < channels; ++c) sum += setup.frames[i * channels + c];
    setup.input[i] = sum * perChannel * window[i];
  }
  kiss_fftr(setup.cfg, setup.input.data(), setup.spectrum.data());
  // A sine of amplitude A at a bin centre gives |X| = A * (sum of the window) / 2
  // = A * 512; a constant c gives |X[0]| = c * 1024.
  constexpr float scale = 1.0f / 512.0f;
  for (size_t k = 0; k < fftBins; ++k)
    out[k] = std::sqrt(setup.spectrum[k].r * setup.spectrum[k].r +
                       setup.spectrum[k].i * setup.spectrum[k].i) *
             scale;
  out[0] *= 0.5f;
}

}  // namespace

bool fft2048(const History& history, float* out) {
  thread_local FftSetup setup;
  if (setup.cfg == nullptr) return false;
  const std::optional<HistoryMark> before = history.mark();
  if (!before || setup.mark != before) {
    transform(history, setup, setup.bins.data());
    // Kept only when no append came in while the frames were read.
    setup.mark = before && history.mark() == before ? before : std::nullopt;
  }
  std::memcpy(out, setup.bins.data(), sizeof setup.bins);
  return true;
}

}  // namespace sonavell::audio
