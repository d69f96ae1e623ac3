// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Frame building, beside clearing and copying the image.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "spectrum/frame.h"

namespace {

using sonavell::spectrum::Frame;
using sonavell::spectrum::kFftBins;
using sonavell::spectrum::kImageWidth;

// 512 stereo frames of a 1 kHz tone at 44.1 kHz, the right channel at half level.
std::vector<float> tone() {
  std::vector<float> v;
  for (int x = 0; x < kImageWidth; ++x) {
    const float s = 0.8f * std::sin(2 * 3.14159265f * 1000 * x / 44100);
    v.insert(v.end(), {s, s / 2});
  }
  return v;
}

// Full-scale white noise: nearly every column is a long vertical run, the
// most pixel writes a waveform frame can take.
std::vector<float> noise() {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(2 * kImageWidth);
  for (float& s : v) s = d(gen);
  return v;
}

// A loud, falling spectrum: most bars tall, a few capped.
std::array<float, kFftBins> spectrum() {
  std::array<float, kFftBins> m{};
  for (int k = 0; k < kFftBins; ++k) m[k] = 0.5f / (1 + k);
  return m;
}

void BM_WaveformFrameTone(benchmark::State& state) {
  const auto samples = tone();
  for (auto _ : state) benchmark::DoNotOptimize(sonavell::spectrum::waveformFrame(2, samples));
}
BENCHMARK(BM_WaveformFrameTone);

void BM_WaveformFrameNoise(benchmark::State& state) {
  const auto samples = noise();
  for (auto _ : state) benchmark::DoNotOptimize(sonavell::spectrum::waveformFrame(2, samples));
}
BENCHMARK(BM_WaveformFrameNoise);

void BM_BarFrame(benchmark::State& state) {
  const auto magnitudes = spectrum();
  for (auto _ : state) benchmark::DoNotOptimize(sonavell::spectrum::barFrame(magnitudes));
}
BENCHMARK(BM_BarFrame);

// Baseline: an all-background frame and nothing drawn.
void BM_ZeroFrame(benchmark::State& state) {
  for (auto _ : state) {
    Frame f{};
    benchmark::DoNotOptimize(f.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ZeroFrame);

// Baseline: one copy of a frame's bytes.
void BM_CopyFrame(benchmark::State& state) {
  static Frame from{}, to{};
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyFrame);

}  // namespace
