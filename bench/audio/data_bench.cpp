// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What one call of the spectrum's data queries costs, beside what it cannot
// avoid: kissfft's bare 2048-point FFT for the FFT data, a copy of the same
// bytes for the float data. And the capture path's cost per block (history,
// position, the callback) beside a copy of the block, which is what the
// application's own callback does with it.
#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/core/handles.h"
#include "platform/audio/core/recording.h"

namespace {

HRECORD recording = 0;
std::shared_ptr<sonavell::audio::Recording> recordingChannel;

BOOL ignoreBlock(HRECORD, const void*, DWORD, void*) { return TRUE; }

// A 16-bit 44100 Hz block of a 1 kHz sine, as the device would deliver it.
std::vector<uint8_t> sineBlock(int bytesPerSample) {
  std::vector<uint8_t> out;
  for (int f = 0; f < 4410; ++f) {
    const double v = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * f / 44100.0);
    for (int c = 0; c < 2; ++c) {
      if (bytesPerSample == 1) {
        out.push_back(static_cast<uint8_t>(std::lround(v * 127.0) + 128));
      } else if (bytesPerSample == 2) {
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0)));
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>(s >> 8));
      } else {
        uint32_t bits;
        const auto fv = static_cast<float>(v);
        std::memcpy(&bits, &fv, 4);
        for (int shift = 0; shift < 32; shift += 8)
          out.push_back(static_cast<uint8_t>(bits >> shift));
      }
    }
  }
  return out;
}

// A recording that never opens a device, so only the benchmark drives its
// capture path; registered, so the data calls find it by handle.
std::shared_ptr<sonavell::audio::Recording> quietRecording(sonavell::audio::SampleType type) {
  return std::make_shared<sonavell::audio::Recording>(sonavell::audio::Format{44100, 2, type},
                                                      std::nullopt, ignoreBlock, nullptr,
                                                      sonavell::audio::Recording::Reads{});
}

void BM_KissFftBare2048(benchmark::State& state) {
  kiss_fftr_cfg cfg = kiss_fftr_alloc(2048, 0, nullptr, nullptr);
  std::vector<kiss_fft_scalar> in(2048);
  std::vector<kiss_fft_cpx> out(1025);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
  for (auto _ : state) {
    kiss_fftr(cfg, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  kiss_fftr_free(cfg);
}
BENCHMARK(BM_KissFftBare2048);

// Asked again of the same frames, as on two of three ticks of a recording:
// the last answer is given again.
void BM_ChannelGetDataFft2048(benchmark::State& state) {
  std::vector<float> bins(1024);
  for (auto _ : state) {
    if (BASS_ChannelGetData(recording, bins.data(), BASS_DATA_FFT2048) != 4096)
      state.SkipWithError("no FFT data");
    benchmark::DoNotOptimize(bins.data());
  }
}
BENCHMARK(BM_ChannelGetDataFft2048);

// Asked after every new block (here of one frame): worked out anew each time.
void BM_ChannelGetDataFft2048NewFrames(benchmark::State& state) {
  std::vector<float> bins(1024);
  const uint8_t frame[4] = {1, 0, 255, 255};
  for (auto _ : state) {
    recordingChannel->deliver(frame, sizeof frame);
    if (BASS_ChannelGetData(recording, bins.data(), BASS_DATA_FFT2048) != 4096)
      state.SkipWithError("no FFT data");
    benchmark::DoNotOptimize(bins.data());
  }
}
BENCHMARK(BM_ChannelGetDataFft2048NewFrames);

void BM_Memcpy4096(benchmark::State& state) {
  std::vector<float> from(1024, 0.5f), to(1024);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), 4096);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy4096);

void BM_ChannelGetDataFloat512(benchmark::State& state) {
  std::vector<float> frames(1024);
  for (auto _ : state) {
    if (BASS_ChannelGetData(recording, frames.data(), BASS_DATA_FLOAT | 4096) != 4096)
      state.SkipWithError("no data");
    benchmark::DoNotOptimize(frames.data());
  }
}
BENCHMARK(BM_ChannelGetDataFloat512);

sonavell::audio::SampleType typeOfWidth(int width) {
  using sonavell::audio::SampleType;
  return width == 1 ? SampleType::u8 : width == 2 ? SampleType::s16 : SampleType::f32;
}

void BM_MemcpyBlock(benchmark::State& state) {
  const auto block = sineBlock(static_cast<int>(state.range(0)));
  std::vector<uint8_t> take(block.size());
  for (auto _ : state) {
    std::memcpy(take.data(), block.data(), block.size());
    benchmark::DoNotOptimize(take.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_MemcpyBlock)->Arg(1)->Arg(2)->Arg(4);

void BM_CapturePathPerBlock(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const auto block = sineBlock(width);
  const auto recording = quietRecording(typeOfWidth(width));
  for (auto _ : state) recording->deliver(block.data(), static_cast<int>(block.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_CapturePathPerBlock)->Arg(1)->Arg(2)->Arg(4);

}  // namespace

int main(int argc, char** argv) {
  const auto channel = quietRecording(sonavell::audio::SampleType::s16);
  recordingChannel = channel;
  recording = sonavell::audio::registerChannel(channel);
  const auto block = sineBlock(2);
  channel->deliver(block.data(), static_cast<int>(block.size()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
