// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a walk of the capture device list costs on a real sound server
// (tools/services.sh): the list is the server's sources as a watch of the
// server's change events keeps them, read at every opening of the device
// list without asking the server. Beside the baseline, SDL's own list of
// the same devices. A recording whose device went away still asks the
// server itself every 200 ms.
// - Server: a walk of the watched list.
// - ServerBesideOutput: the same with the output open.
// - GoneDeviceLookup: one look, asking the server, for a device that is not there.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/audio.h"
#include "platform/audio/calls/capture_list.h"

namespace {

int walkList() {
  BASS_DEVICEINFO info{};
  DWORD n = 0;
  while (BASS_RecordGetDeviceInfo(n, &info)) ++n;
  return static_cast<int>(n);
}

bool onServer(benchmark::State& state) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    state.SkipWithError("PULSE_SERVER is unset: run under tools/services.sh");
    return false;
  }
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  BASS_DEVICEINFO info{};
  if (!BASS_RecordGetDeviceInfo(0, &info) || info.driver == nullptr) {
    state.SkipWithError("the list did not come from the server");
    return false;
  }
  return true;
}

void BM_DeviceList_Server(benchmark::State& state) {
  if (!onServer(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(walkList());
  state.counters["devices"] = walkList();
}
BENCHMARK(BM_DeviceList_Server)->Unit(benchmark::kMillisecond);

void BM_DeviceList_ServerBesideOutput(benchmark::State& state) {
  if (!onServer(state)) return;
  BASS_Init(-1, 44100, 0, nullptr, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(walkList());
  BASS_Free();
}
BENCHMARK(BM_DeviceList_ServerBesideOutput)->Unit(benchmark::kMillisecond);

void BM_DeviceList_SdlBaseline(benchmark::State& state) {
  if (!onServer(state)) return;
  for (auto _ : state) {
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) benchmark::DoNotOptimize(SDL_GetAudioDeviceName(i, 1));
  }
}
BENCHMARK(BM_DeviceList_SdlBaseline)->Unit(benchmark::kMillisecond);

void BM_DeviceList_GoneDeviceLookup(benchmark::State& state) {
  if (!onServer(state)) return;
  const sonavell::audio::CaptureDeviceId gone{"Monitor of Nothing", "nothing.monitor"};
  for (auto _ : state) benchmark::DoNotOptimize(sonavell::audio::presentCaptureDevice(gone));
}
BENCHMARK(BM_DeviceList_GoneDeviceLookup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
