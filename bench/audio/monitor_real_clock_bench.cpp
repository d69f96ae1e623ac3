// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor across two real clocks on a real sound server, for ten
// minutes a clock offset (SONAVELL_REAL_CLOCK_SECONDS to change it, and
// SONAVELL_REAL_CLOCK_WINDOW the 30 s of each median), beside
// the server's own tools on the same clocks (parec | pacat) as the baseline
// (tests/platform/audio/calls/real_clock_monitor.h says how it is heard).
// Run it on a server of its own: tools/services.sh run pulseaudio
// bench_audio_monitor_real_clock; offsets run one after another, or pick
// some with --benchmark_filter and run several processes side by side.
// Figures per run:
//   delay_first_ms, delay_last_ms  the first and the last 30 s median of the
//                                  delay (from the 10th second; the listener's
//                                  own latency is in it, the same for all)
//   medians_band_ms  largest distance between two 30 s medians
//   pitch_worst_pct  largest departure of a second's pitch from the input's,
//                    from the 30th second on
//   pitch_100ms_worst_pct  the same over every 100 ms from the 10th second
//   drops, repeats, silence_ms  what was lost, played twice, or silent
//   underflows  times the server found the monitor's output empty
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/calls/real_clock_monitor.h"

namespace {

using namespace sonavell::audio::test;

double seconds() {
  const char* s = std::getenv("SONAVELL_REAL_CLOCK_SECONDS");
  return s == nullptr ? 600.0 : std::strtod(s, nullptr);
}

void acrossClocks(benchmark::State& state, double ppm, bool baseline) {
  RealClockResult r;
  for (auto _ : state) {
    RealClockRun run;
    run.seconds = seconds();
    run.fast = ppm / 1e6;
    run.flags = flagsOfWidth(2);
    const char* window = std::getenv("SONAVELL_REAL_CLOCK_WINDOW");
    run.windowSeconds = window == nullptr ? 30.0 : std::strtod(window, nullptr);
    run.steadyFrom = 10;
    run.pitchFrom = 30;
    run.baseline = baseline;
    r = runMonitorAcrossClocks(run);
  }
  if (!r.ran) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  const auto& h = r.heard;
  state.counters["delay_first_ms"] = h.medians.empty() ? 0 : h.medians.front();
  state.counters["delay_last_ms"] = h.medians.empty() ? 0 : h.medians.back();
  state.counters["medians_band_ms"] = h.mediansBand();
  state.counters["pitch_worst_pct"] = h.worstSecondPitch * 100;
  state.counters["pitch_100ms_worst_pct"] = h.worstTenthPitch * 100;
  state.counters["drops"] = static_cast<double>(h.dropped);
  state.counters["repeats"] = static_cast<double>(h.wentBack);
  state.counters["silence_ms"] = static_cast<double>(h.silentFrames) / 48.0;
  state.counters["underflows"] = static_cast<double>(r.underflows);
  state.SetLabel(h.describe());
}

void registerAll() {
  for (const double ppm : {0.0, 10.0, -10.0, 60.0, -60.0, 100.0, -100.0, 1000.0, -1000.0}) {
    const std::string name = std::to_string(static_cast<int>(ppm)) + "ppm";
    benchmark::RegisterBenchmark(("Monitor/" + name).c_str(),
                                 [ppm](benchmark::State& s) { acrossClocks(s, ppm, false); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(("ParecPacat/" + name).c_str(),
                                 [ppm](benchmark::State& s) { acrossClocks(s, ppm, true); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
