// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing with SDL's disk driver feeding a tone and the Qt canvas offscreen
// (or on the display DISPLAY names, where QT_QPA_PLATFORM=xcb is set),
// beside the audio queries alone and painting a built frame alone; and whole
// frames as the recording timer draws them, through the event loop, beside
// the timer's empty ticks and beside the frames drawn as they were before
// (the FFT worked out anew for every frame, the bars by pow).
#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/runtime_client.h"
#include "spectrum/frame.h"
#include "spectrum/module.h"
#include "spectrum/state.h"
#include "tests/spectrum/bars_before.h"
#include "tests/support/runtime_session.h"

namespace {

namespace fs = std::filesystem;
using namespace sonavell;

constexpr DWORD kRate = 48000;
constexpr int kToneSeconds = 60;

HRECORD capture = 0;
const spectrum::SpectrumModule* module = nullptr;
test::RuntimeSession* session = nullptr;

// 16-bit stereo 1 kHz tone at half scale, the bytes the disk driver delivers.
bool writeTone(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  for (DWORD i = 0; i < kRate * kToneSeconds; ++i) {
    const auto s = static_cast<int16_t>(16000 * std::sin(2 * 3.14159265 * 1000 * i / kRate));
    const uint8_t b[4] = {uint8_t(s), uint8_t(s >> 8), uint8_t(s), uint8_t(s >> 8)};
    out.write(reinterpret_cast<const char*>(b), 4);
  }
  return bool(out);
}

BOOL keepCapturing(HRECORD, const void*, DWORD, void*) { return TRUE; }

// True once the recording's history answers with sound.
bool startCapture(const fs::path& dir) {
  const fs::path tone = dir / "tone.raw";
  if (!writeTone(tone)) return false;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", tone.c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
  if (!BASS_RecordInit(-1)) return false;
  capture = BASS_RecordStart(kRate, 2, 0, keepCapturing, nullptr);
  if (capture == 0) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  std::vector<float> probe(2 * 512);
  if (BASS_ChannelGetData(capture, probe.data(), BASS_DATA_FLOAT | 4096) == DWORD(-1)) return false;
  for (float s : probe)
    if (s != 0) return true;
  return false;
}

void BM_DrawCall(benchmark::State& state) {
  const auto style = static_cast<int32_t>(state.range(0));
  for (auto _ : state) module->开始绘制频谱(capture, style);
}
BENCHMARK(BM_DrawCall)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The call and then the canvas's own repaint, done at once instead of at the
// next turn of the event loop: the whole cost of a frame reaching the screen.
void BM_DrawCallAndRepaint(benchmark::State& state) {
  const auto style = static_cast<int32_t>(state.range(0));
  QWidget* canvas = session->widget("画板2");
  for (auto _ : state) {
    module->开始绘制频谱(capture, style);
    canvas->repaint();
  }
}
BENCHMARK(BM_DrawCallAndRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One piece of the call alone: the audio queries a frame makes.
void BM_AudioQueries(benchmark::State& state) {
  const bool bars = state.range(0) == 1;
  for (auto _ : state) {
    if (bars) {
      std::array<float, spectrum::kFftBins> m{};
      BASS_ChannelGetData(capture, m.data(), BASS_DATA_FFT2048);
      benchmark::DoNotOptimize(m.data());
    } else {
      BASS_CHANNELINFO info{};
      BASS_ChannelGetInfo(capture, &info);
      std::vector<float> samples(std::size_t(info.chans) * 512);
      BASS_ChannelGetData(capture, samples.data(), DWORD(samples.size() * 4) | BASS_DATA_FLOAT);
      benchmark::DoNotOptimize(samples.data());
    }
  }
}
BENCHMARK(BM_AudioQueries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One piece of the call alone: handing a ready frame to the canvas.
void BM_PaintReadyFrame(benchmark::State& state) {
  const spectrum::Frame frame{};
  const spectrum::BitmapDescription& d = spectrum::moduleState.description;
  const IndexedBitmap image{frame.data(), d.width, d.height, true, d.colours.data()};
  for (auto _ : state) rt().paintIndexed(spectrum::moduleState.canvas, image);
}
BENCHMARK(BM_PaintReadyFrame)->Unit(benchmark::kMicrosecond);

// A changed frame reaching the screen: two frames of a few bars each in
// turn, each painted and the canvas repainted at once.
void BM_PaintChangedFrame(benchmark::State& state) {
  std::array<float, spectrum::kFftBins> m{};
  m[3] = 0.05f;
  const spectrum::Frame a = spectrum::barFrame(m);
  m[3] = 0.06f;
  const spectrum::Frame b = spectrum::barFrame(m);
  const spectrum::BitmapDescription& d = spectrum::moduleState.description;
  QWidget* canvas = session->widget("画板2");
  bool flip = false;
  for (auto _ : state) {
    const spectrum::Frame& f = (flip = !flip) ? a : b;
    rt().paintIndexed(spectrum::moduleState.canvas,
                      IndexedBitmap{f.data(), d.width, d.height, true, d.colours.data()});
    canvas->repaint();
  }
}
BENCHMARK(BM_PaintChangedFrame)->Unit(benchmark::kMicrosecond);

// A tick of a 30 ms timer per iteration, as the recording timer ticks, run
// through the event loop, so that the CPU column is the window thread's
// whole cost of a tick: the wake-up, the loop's turns, and what the tick
// does with whatever paint it leads to.
void ticksOfTheTimer(benchmark::State& state, const std::function<void()>& tick) {
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  int ticks = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    tick();
    ++ticks;
  });
  timer.start(30);
  for (auto _ : state) {
    const int next = ticks + 1;
    while (ticks < next) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  timer.stop();
  QCoreApplication::processEvents();  // the last frame's paint
}

// The window thread's cost of one spectrum frame as the program draws it.
void BM_FrameOnTheTimer(benchmark::State& state) {
  const auto style = static_cast<int32_t>(state.range(0));
  ticksOfTheTimer(state, [style] { module->开始绘制频谱(capture, style); });
}
BENCHMARK(BM_FrameOnTheTimer)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond);

// The bar frame as it was drawn before: the library worked out the FFT of
// the newest 2048 frames on every call, as here (the same steps: the
// channels averaged, a Hann window, kissfft, the magnitudes scaled), and
// the bars took pow.
class FftBefore {
 public:
  FftBefore() : cfg_(kiss_fftr_alloc(2048, 0, nullptr, nullptr)) {
    for (int i = 0; i < 2048; ++i)
      window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / 2048));
  }
  ~FftBefore() { kiss_fftr_free(cfg_); }
  FftBefore(const FftBefore&) = delete;
  FftBefore& operator=(const FftBefore&) = delete;

  void magnitudes(HRECORD channel, std::array<float, spectrum::kFftBins>& out) {
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(channel, &info);
    const DWORD channels = std::max<DWORD>(info.chans, 1);
    frames_.resize(std::size_t(2048) * channels);
    BASS_ChannelGetData(channel, frames_.data(), DWORD(frames_.size() * 4) | BASS_DATA_FLOAT);
    for (int i = 0; i < 2048; ++i) {
      float sum = 0;
      for (DWORD c = 0; c < channels; ++c) sum += frames_[std::size_t(i) * channels + c];
      input_[i] = sum / static_cast<float>(channels) * window_[i];
    }
    kiss_fftr(cfg_, input_.data(), spectrum_.data());
    for (int k = 0; k < spectrum::kFftBins; ++k)
      out[k] = std::sqrt(spectrum_[k].r * spectrum_[k].r + spectrum_[k].i * spectrum_[k].i) / 512;
    out[0] *= 0.5f;
  }

 private:
  kiss_fftr_cfg cfg_;
  std::array<float, 2048> window_{}, input_{};
  std::array<kiss_fft_cpx, 1025> spectrum_{};
  std::vector<float> frames_;
};

void drawBarsBefore(FftBefore& fft) {
  std::array<float, spectrum::kFftBins> m{};
  fft.magnitudes(capture, m);
  const spectrum::Frame frame = spectrum::before::barFrame(m);
  const spectrum::BitmapDescription& d = spectrum::moduleState.description;
  rt().paintIndexed(spectrum::moduleState.canvas,
                    IndexedBitmap{frame.data(), d.width, d.height, true, d.colours.data()});
}

void BM_BarsBefore(benchmark::State& state) {
  FftBefore fft;
  for (auto _ : state) drawBarsBefore(fft);
}
BENCHMARK(BM_BarsBefore)->Unit(benchmark::kMicrosecond);

void BM_BarFrameOnTheTimerBefore(benchmark::State& state) {
  FftBefore fft;
  ticksOfTheTimer(state, [&fft] { drawBarsBefore(fft); });
}
BENCHMARK(BM_BarFrameOnTheTimerBefore)->Iterations(300)->Unit(benchmark::kMicrosecond);

// Beside it, a tick that draws nothing: the wake-up and the loop alone.
void BM_EmptyTickOnTheTimer(benchmark::State& state) {
  ticksOfTheTimer(state, [] {});
}
BENCHMARK(BM_EmptyTickOnTheTimer)->Iterations(300)->Unit(benchmark::kMicrosecond);

struct CanvasWindow {
  std::array<layout::Control, 1> controls{{{.kind = layout::Kind::Canvas,
                                            .name = "画板2",
                                            .x = 31,
                                            .y = 24,
                                            .width = 505,
                                            .height = 96,
                                            .background = layout::rgb(0, 0, 0)}}};
  layout::Window window{.name = "窗口1",
                        .caption = "spectrum",
                        .clientWidth = 567,
                        .clientHeight = 300,
                        .controls = controls};
  AppImage image{.mainWindow = &window, .attach = [](Runtime& r) { bindRuntime(r); }};
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  std::string dirName = (fs::temp_directory_path() / "sonavell-spectrum-bench-XXXXXX").string();
  if (!mkdtemp(dirName.data())) {
    std::perror("spectrum bench: temporary folder");
    return 1;
  }
  const fs::path dir = dirName;
  int status = 0;
  if (!startCapture(dir)) {
    std::fprintf(stderr, "spectrum bench: the capture of the test tone gave no sound\n");
    status = 1;
  } else {
    CanvasWindow w;
    test::RuntimeSession s(w.image);
    session = &s;
    module = spectrum::loadModule("BASS");
    module->初始化频谱("画板2");
    benchmark::RunSpecifiedBenchmarks();
    session = nullptr;
  }
  BASS_RecordFree();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
