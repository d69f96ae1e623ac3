// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor on a real sound server, at every rate and sample format
// a recording may take, judged by what its listener hears: a steady tone
// plays into one null sink, whose monitor is recorded with the monitor
// stream playing into a second sink, and the server's own recorder takes
// down what that second sink plays. A break of the tone (a gap, or audio
// lost or played twice) or a wandering pitch is what a listener would hear.
// The sinks run at 48000 Hz, so every other rate goes through the output's
// converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/core/output_mixer.h"
#include "tests/e2e/child_process.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/calls/tone_continuity.h"
#include "tests/support/null_sink.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;

constexpr double toneHz = 997;  // no whole number of periods in a block or a piece
constexpr int sinkRate = 48000;
constexpr double judgedSeconds = 2.5;

using sonavell::e2e::ChildOptions;
using sonavell::e2e::ChildProcess;
using sonavell::e2e::ShellLine;

struct RateCase {
  DWORD rate;
  int bytesPerSample;  // 1, 2 or 4 (float)
};

std::string caseName(const ::testing::TestParamInfo<RateCase>& info) {
  static const char* formats[] = {"", "8Bit", "16Bit", "", "32Bit"};
  return std::to_string(info.param.rate) + "Hz_" + formats[info.param.bytesPerSample];
}

// The program's defaults first: 22050 Hz, 16 bit.
std::vector<RateCase> rateCases() {
  std::vector<RateCase> cases;
  for (DWORD rate : {22050u, 8000u, 12000u, 32000u, 44100u, 48000u})
    for (int width : {2, 1, 4}) cases.push_back({rate, width});
  return cases;
}

// The queue's cushion against a late capture: a block later than this
// beyond the earliest may leave it dry once, on a loaded machine.
constexpr double cushionMs = 8;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

struct Monitor {
  std::atomic<HSTREAM> stream{0};
  std::atomic<int> blocks{0};
  // How much later than the earliest the capture's blocks came, by their
  // 100 ms cadence: the callback's alone until the capture is freed.
  std::chrono::steady_clock::time_point first;
  double earliestMs = 0, latestMs = 0;
  // Each block's lateness, the callback's alone until the capture is freed
  // (room for a minute of blocks is made before it starts).
  std::vector<double> lateness;

  // How often a block came later than the queue's cushion beyond the
  // earliest of all, after one that did not: each may leave the queue dry
  // once. Judged against the earliest of the whole take, as the first
  // blocks may be the late ones.
  int lateSpells() const {
    int spells = 0;
    bool before = false;
    for (const double ms : lateness) {
      const bool late = ms - earliestMs > cushionMs;
      if (late && !before) ++spells;
      before = late;
    }
    return spells;
  }
};

// As the recorder's capture callback does with every block.
BOOL monitorBlock(HRECORD, const void* buffer, DWORD length, void* user) {
  auto* m = static_cast<Monitor*>(user);
  const auto now = std::chrono::steady_clock::now();
  const int n = m->blocks.load();
  if (n == 0) m->first = now;
  const double lateMs =
      std::chrono::duration<double, std::milli>(now - m->first).count() - 100.0 * n;
  m->earliestMs = std::min(m->earliestMs, lateMs);
  m->latestMs = std::max(m->latestMs, lateMs);
  if (m->lateness.size() < m->lateness.capacity()) m->lateness.push_back(lateMs);
  BASS_StreamPutData(m->stream.load(), buffer, length);
  BASS_ChannelPlay(m->stream.load(), FALSE);
  m->blocks.fetch_add(1);
  return TRUE;
}

int captureNumber(const std::string& name) {
  const auto names = captureDeviceNames();
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

class MonitorAtEveryRate : public OnPulseServer, public ::testing::WithParamInterface<RateCase> {
 protected:
  static void SetUpTestSuite() {
    in = new sonavell::test::NullSink("monitor_in", "MonitorIn");
    out = new sonavell::test::NullSink("monitor_out", "MonitorOut");
    // One steady tone for the whole suite, with a buffer that rides out a
    // busy machine.
    // An idle null sink stalls the first moments of what plays into it and
    // of what records its monitor: one low-latency client of silence keeps
    // the listener's sink running.
    ChildOptions silence;
    silence.stdinFile = "/dev/zero";
    keepAlive = new ChildProcess({"pacat", "--latency-msec=20", "--device=monitor_out"}, silence);
    // A pipe of two programs: the shell and both of them end together.
    tone = new ShellLine("sox -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth 3600 sine " +
                         std::to_string(toneHz) +
                         " vol 0.5 | pacat --latency-msec=200 --device=monitor_in --rate=48000 "
                         "--channels=2 --format=s16le");
  }
  static void TearDownTestSuite() {
    delete tone;
    delete keepAlive;
    delete out;
    delete in;
  }

  void TearDown() override {
    BASS_RecordFree();
    BASS_Free();
  }

  static inline sonavell::test::NullSink* in = nullptr;
  static inline sonavell::test::NullSink* out = nullptr;
  static inline ShellLine* tone = nullptr;
  static inline ChildProcess* keepAlive = nullptr;
  TempDir dir;
};

// What the second sink plays while the monitor runs, as the left channel's
// floats at the sink's rate; the recording is ended once it holds
// `judgedSeconds` of the monitor's sound (judged by its length, not by the clock).
TEST_P(MonitorAtEveryRate, PlaysTheToneWithoutABreakAtASteadyPitch) {
  const RateCase c = GetParam();
  ASSERT_TRUE(in->pluggedIn() && out->pluggedIn()) << "the server refused a null sink";
  ASSERT_TRUE(tone->running()) << "the tone's player has ended";
  ASSERT_TRUE(keepAlive->running()) << "the listener's sink has no client to keep it running";
  // SDL learns of new sinks a moment after the server made them (and its
  // audio starts with the library's first device list).
  int output = -1, capture = -1;
  ASSERT_TRUE(
      waitUntil([&] { return (capture = captureNumber("Monitor of MonitorIn")) >= 0; }, 10s))
      << "no capture device Monitor of MonitorIn";
  ASSERT_TRUE(waitUntil([&] { return (output = outputNumber("MonitorOut")) >= 0; }, 10s))
      << "no output device MonitorOut";
  ASSERT_TRUE(BASS_Init(output, 44100, 0, nullptr, nullptr));
  ASSERT_TRUE(BASS_RecordInit(capture));

  const DWORD flags = flagsOfWidth(c.bytesPerSample);
  Monitor m;
  m.lateness.reserve(600);
  m.stream = BASS_StreamCreate(c.rate, 2, flags, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(m.stream.load(), 0u);

  const auto file = dir.path() / "heard.raw";
  auto heardBytes = [&] {
    std::error_code e;
    const auto n = std::filesystem::file_size(file, e);
    return e ? size_t{0} : static_cast<size_t>(n);
  };
  ChildOptions into;
  into.stdoutFile = file.string();
  ChildProcess recorder({"parec", "--device=monitor_out.monitor", "--rate=48000", "--channels=2",
                         "--format=float32le", "--latency-msec=20"},
                        into);
  ASSERT_TRUE(waitUntil([&] { return heardBytes() > 0; }, 30s)) << "the recorder took nothing";
  ASSERT_NE(BASS_RecordStart(c.rate, 2, flags, monitorBlock, &m), 0u);
  // Long enough that the tone sounds for judgedSeconds beyond its start-up.
  const size_t frameBytes = 8;
  const size_t enough =
      heardBytes() + static_cast<size_t>((judgedSeconds + 1.0) * sinkRate) * frameBytes;
  ASSERT_TRUE(waitUntil([&] { return heardBytes() >= enough; }, 60s))
      << "the recorder stopped taking the sink's sound down";
  EXPECT_GT(m.blocks.load(), 0) << "no block came from the capture";
  BASS_RecordFree();
  const uint64_t underflows = outputUnderflows();
  const std::string backend = outputBackendName();
  BASS_StreamFree(m.stream.load());
  recorder.terminate();

  const std::vector<uint8_t> bytes = readFile(file);
  std::vector<float> left(bytes.size() / frameBytes);
  for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + i * frameBytes, 4);
  const ToneContinuity heard = judgeTone(left, sinkRate, toneHz, 0.3);
  EXPECT_GE(heard.heardSeconds, judgedSeconds - 0.5) << heard.describe();
  // A break is the monitor's unless the machine made it: a capture block
  // later than the queue's cushion may leave the queue dry once, and so may
  // the output's own thread when the server ran dry waiting for it. Under
  // the sanitizers the capture and the output fall behind the server all the
  // time, and only that the tone came through is judged.
  const double lateMs = m.latestMs - m.earliestMs;
  if (underSanitizer)
    GTEST_SKIP() << "the tone came through (judged above); breaks and pitch are not judged "
                    "under a sanitizer, where the capture and the output fall behind the "
                    "server all the time";
  // Breaks and pitch are judged where the output is our own: it plays at
  // the sink's own rate, on the server's client library (which says when the
  // server ran dry) or in PipeWire's graph (where the graph takes each cycle
  // from the mix as it plays it, and nothing of ours can run dry but the
  // monitor's own queue). SDL's output (a build without our own client)
  // does neither, and hands the server another rate, which PipeWire's server
  // resamples adaptively: 0.3 to 0.7 % off, and now and then a jump of the
  // phase with no late block, were heard there whatever the monitor fed it.
  if (backend != "pulse" && backend != "pipewire")
    GTEST_SKIP() << "the tone came through (judged above); breaks and pitch are judged on our "
                    "own output alone, and this one played through the \""
                 << backend << "\" backend";
  // The fault this guards against (a converter holding input back, read as
  // a dry queue) broke the tone about 80 times a second, some 200 times in a
  // case; a busy machine's scheduler was seen to break it once or twice in a
  // case with no late block or underflow to show for it.
  constexpr int unseenByTheTest = 2;
  EXPECT_LE(heard.breaks, m.lateSpells() + static_cast<int>(underflows) + unseenByTheTest)
      << heard.describe() << "; the server ran dry " << underflows
      << " times; capture blocks up to " << lateMs << " ms late in " << m.lateSpells() << " spells";
  EXPECT_LE(heard.worstPitch, 0.001) << heard.describe();
}

INSTANTIATE_TEST_SUITE_P(Formats, MonitorAtEveryRate, ::testing::ValuesIn(rateCases()), caseName);

}  // namespace
}  // namespace sonavell::audio::test
