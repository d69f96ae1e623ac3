// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A bar's height from its band's sum, beside the way it was worked out
// before (pow(x, 0.5), the band's edges and divisor in every frame). With
// --check-all, instead, every one of the 2^32 float sums in every band is
// checked to give the same height both ways; it prints what differs and
// exits 1 if anything does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "spectrum/frame.h"
#include "tests/spectrum/bars_before.h"

namespace {

namespace spectrum = sonavell::spectrum;

using spectrum::before::binsPerBand;

std::vector<float> someSums() {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  std::vector<float> v(4096);
  for (float& s : v) s = d(gen) * d(gen);  // mostly in the range bars grow through
  return v;
}

void BM_BarHeightBefore(benchmark::State& state) {
  const auto bins = binsPerBand();
  const auto sums = someSums();
  std::size_t i = 0;
  for (auto _ : state) {
    for (int j = 0; j < spectrum::kBarCount; ++j)
      benchmark::DoNotOptimize(spectrum::before::heightOf(sums[i++ % sums.size()], bins[j]));
  }
}
BENCHMARK(BM_BarHeightBefore);

void BM_BarHeight(benchmark::State& state) {
  const auto sums = someSums();
  std::size_t i = 0;
  for (auto _ : state) {
    for (int j = 0; j < spectrum::kBarCount; ++j)
      benchmark::DoNotOptimize(spectrum::barHeight(j, sums[i++ % sums.size()]));
  }
}
BENCHMARK(BM_BarHeight);

// Every float sum of every band with a bin count of its own (bands of the
// same count have the same divisor), on four threads.
int checkAll() {
  const auto bins = binsPerBand();
  std::vector<int> bands;  // one band per distinct bin count
  for (int j = 0; j < spectrum::kBarCount; ++j)
    if (std::none_of(bands.begin(), bands.end(), [&](int b) { return bins[b] == bins[j]; }))
      bands.push_back(j);
  std::atomic<std::size_t> next{0};
  std::atomic<uint64_t> differing{0};
  auto work = [&] {
    for (std::size_t b; (b = next++) < bands.size();) {
      const int j = bands[b];
      uint64_t local = 0;
      for (uint64_t u = 0; u <= UINT32_MAX; ++u) {
        const uint32_t bits = static_cast<uint32_t>(u);
        float s;
        std::memcpy(&s, &bits, sizeof s);
        const int want = spectrum::before::heightOf(s, bins[j]);
        const int got = spectrum::barHeight(j, s);
        if (want != got && local++ < 5)
          std::printf("band %d, sum %a: %d rows before, %d now\n", j, s, want, got);
      }
      std::printf("band %d (%d bins): %llu sums differ\n", j, bins[j],
                  static_cast<unsigned long long>(local));
      differing += local;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  std::printf("%llu of %zu x 2^32 sums differ\n", static_cast<unsigned long long>(differing.load()),
              bands.size());
  return differing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--check-all") return checkAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
