// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The output on a real sound server, through each of its backends: our own
// stream on the server's client library and SDL's output device, and on
// PipeWire our own stream in its graph. What
// plays is judged by what comes back from a sink's monitor, recorded by the
// server's own parec: a signal whose every frame tells its position, so a
// lost, doubled or reordered stretch shows whatever the machine's timing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/core/output_mixer.h"
#include "tests/e2e/child_process.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/wav_image.h"
#include "tests/support/null_sink.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;

constexpr int rate = 48000;
constexpr size_t frameBytes = 4;  // what parec records: 16-bit stereo

// Frame i of the position signal: its left side counts i modulo 97, its
// right side i / 97 modulo 97, both in steps of 1/128 and never silent.
std::vector<float> positionSignal(size_t frames) {
  std::vector<float> out(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    out[2 * i] = static_cast<float>(1 + i % 97) / 128.0f;
    out[2 * i + 1] = static_cast<float>(1 + i / 97 % 97) / 128.0f;
  }
  return out;
}

constexpr long silent = -2;

// The positions (modulo 97 * 97) of the recorded frames from the first that
// is not silent to the last, in the order they came: -1 for a frame that is
// no position, `silent` for a silent one in between.
std::vector<long> positionsHeard(const std::vector<uint8_t>& bytes) {
  std::vector<long> heard;
  auto step = [&](size_t at) {
    const int v = static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
    return std::lround(v * 128.0 / 32767.0) - 1;
  };
  for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
    const long left = step(at), right = step(at + 2);
    if (left == -1 && right == -1) {
      if (!heard.empty()) heard.push_back(silent);
      continue;
    }
    heard.push_back(left < 0 || left > 96 || right < 0 || right > 96 ? -1 : right * 97 + left);
  }
  while (!heard.empty() && heard.back() == silent) heard.pop_back();
  return heard;
}

// How the positions heard depart from 0, 1, ... frames - 1 played once each
// in order, with no more than `mayLose` frames left out along the way
// (where the server drops what its sink held), and without a silent gap
// unless some loss is let pass: empty when they do not.
std::string departure(const std::vector<long>& heard, size_t frames, size_t mayLose) {
  constexpr long cycle = 97 * 97;
  if (heard.empty()) return "nothing heard";
  long at = heard.front();  // the position played, unwrapped
  if (at < 0 || static_cast<size_t>(at) > mayLose)
    return "the first frame heard is position " + std::to_string(at);
  size_t lost = static_cast<size_t>(at);
  for (size_t i = 1; i < heard.size(); ++i) {
    if (heard[i] == silent && mayLose == 0) return "a silent gap at frame " + std::to_string(i);
    if (heard[i] == silent) continue;
    if (heard[i] < 0) return "frame " + std::to_string(i) + " heard is no position";
    const long ahead = ((heard[i] - at) % cycle + cycle) % cycle;
    if (ahead == 0) return "position " + std::to_string(at) + " heard twice";
    lost += static_cast<size_t>(ahead - 1);
    at += ahead;
    if (lost > mayLose)
      return "frame " + std::to_string(i) + " heard is position " + std::to_string(heard[i]) +
             ": " + std::to_string(lost) + " frames left out or out of order by then";
  }
  if (static_cast<size_t>(at) + 1 != frames)
    return "the last frame heard is position " + std::to_string(at) + " of " +
           std::to_string(frames);
  return "";
}

// The server's own recorder on a sink's monitor, into a file, until stopped.
class MonitorRecorder {
 public:
  MonitorRecorder(const std::string& sink, std::filesystem::path file)
      : file_(std::move(file)),
        parec_({"parec", "--device=" + sink + ".monitor", "--rate=48000", "--channels=2",
                "--format=s16le", "--latency-msec=20"},
               into(file_)) {}

  size_t bytes() const {
    std::error_code e;
    const auto n = std::filesystem::file_size(file_, e);
    return e ? 0 : static_cast<size_t>(n);
  }
  // Until the recording holds this many more bytes than now.
  bool waitForMore(size_t more) const {
    const size_t until = bytes() + more;
    return waitUntil([&] { return bytes() >= until; }, 30s);
  }
  bool running() { return parec_.running(); }
  std::vector<uint8_t> stop() {
    parec_.terminate();
    return readFile(file_);
  }

 private:
  static sonavell::e2e::ChildOptions into(const std::filesystem::path& file) {
    sonavell::e2e::ChildOptions options;
    options.stdoutFile = file.string();
    return options;
  }

  std::filesystem::path file_;
  sonavell::e2e::ChildProcess parec_;
};

// The backend each case runs on, forced through the environment.
class PulseOutput : public OnPulseServer, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    setenv("SONAVELL_OUTPUT", GetParam(), 1);
    OnPulseServer::SetUp();
  }
  void TearDown() override {
    BASS_Free();
    unsetenv("SONAVELL_OUTPUT");
  }

  // BASS_Init on `device`, checking the backend asked for is the one that plays.
  bool init(int device) {
    if (!BASS_Init(device, rate, 0, nullptr, nullptr)) return false;
    const HSTREAM probe = BASS_StreamCreate(rate, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    EXPECT_STREQ(outputBackendName(), GetParam());
    BASS_StreamFree(probe);
    return true;
  }

  TempDir dir;
};

std::string backendName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

struct PlayCase {
  const char* name;
  bool memory;       // a memory stream (else a push stream filled ahead)
  bool otherSink;    // the device opened by number: another sink than the default
  bool churn;        // meanwhile streams are made, played and freed on the output
  bool suspendSink;  // the sink is suspended and resumed while it plays
};

const PlayCase playCases[] = {
    {"PushStream", false, false, false, false},
    {"MemoryStream", true, false, false, false},
    {"ByDeviceNumber", false, true, false, false},
    {"StreamsFreedMeanwhile", false, false, true, false},
    {"SinkSuspendedAndResumed", true, false, false, true},
};

// What the server may drop: a suspended sink drops what it held (about one
// sink buffer), and where it ran dry a few milliseconds go each time as it
// catches up. Our own output is told each time it runs dry; SDL's is not,
// and loses the first stretch of a stream that starts into a running sink
// besides, so with it any loss up to 100 ms in all is let pass.
size_t mayLose(const PlayCase& c, const std::string& backend, uint64_t underflows) {
  const size_t suspended = c.suspendSink ? rate / 20 : 0;
  if (backend == "sdl") return suspended + rate / 10;
  return suspended + static_cast<size_t>(underflows) * (rate / 50);
}

// Both backends where ours is built; SDL's alone in a build without it. On
// PipeWire (the suite run on services of its own, which say so), the output
// in PipeWire's own graph, which the library chooses there.
::testing::internal::ParamGenerator<const char*> outputBackends() {
#ifdef SONAVELL_HAS_PIPEWIRE
  if (const char* stack = std::getenv("SONAVELL_SOUND_STACK");
      stack != nullptr && std::string(stack) == "pipewire")
    return ::testing::Values("pipewire");
#endif
  if (ownServerClientBuilt()) return ::testing::Values("pulse", "sdl");
  return ::testing::Values("sdl");
}

class PulseOutputPlays : public PulseOutput {
 protected:
  void play(const PlayCase& c);
};

// Two seconds of the position signal come back from the sink's monitor
// exactly: every frame once, in order (less what the server itself drops,
// see mayLose). A memory stream's end sync fires
// once; the default sink hears nothing of a stream played into another.
void PulseOutputPlays::play(const PlayCase& c) {
  {
    SCOPED_TRACE(c.name);
    BASS_Free();
    std::optional<sonavell::test::NullSink> other;
    int device = -1;
    if (c.otherSink) {
      other.emplace("other_sink", "OtherSink");
      ASSERT_TRUE(other->plugIn());
      ASSERT_TRUE(waitUntil([&] { return (device = outputNumber("OtherSink")) >= 0; }, 10s));
    }
    ASSERT_TRUE(init(device));
    const std::string sink = c.otherSink ? "other_sink" : "test_sink";
    MonitorRecorder recorder(sink, dir.path() / "heard.raw");
    std::optional<MonitorRecorder> defaultSink;
    if (c.otherSink) defaultSink.emplace("test_sink", dir.path() / "default.raw");
    ASSERT_TRUE(recorder.running());
    ASSERT_TRUE(recorder.waitForMore(rate * frameBytes / 10)) << "parec records nothing";

    constexpr size_t frames = rate * 2;
    const auto signal = positionSignal(frames);
    const auto samples = encode(signal, 2);
    const auto image = wavImage(samples, rate, 2);
    std::atomic<int> ends{0};
    HSTREAM s = 0;
    if (c.memory) {
      s = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
      ASSERT_NE(s, 0u);
      ASSERT_NE(countEnds(s, ends), 0u);
    } else {
      s = BASS_StreamCreate(rate, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
      ASSERT_NE(s, 0u);
      ASSERT_EQ(BASS_StreamPutData(s, signal.data(), static_cast<DWORD>(signal.size() * 4)),
                frames * 8);
    }
    std::atomic<bool> done{false};
    std::thread churner([&] {
      if (!c.churn) return;
      const std::vector<float> silence(2 * 512, 0.0f);
      while (!done.load()) {
        const HSTREAM t = BASS_StreamCreate(rate, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
        BASS_StreamPutData(t, silence.data(), static_cast<DWORD>(silence.size() * 4));
        BASS_ChannelPlay(t, FALSE);
        std::this_thread::sleep_for(1ms);
        BASS_StreamFree(t);
      }
    });
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    if (c.suspendSink) {
      ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) > 0; }, 10s));
      std::this_thread::sleep_for(500ms);
      EXPECT_EQ(std::system(("pactl suspend-sink " + sink + " 1").c_str()), 0);
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(std::system(("pactl suspend-sink " + sink + " 0").c_str()), 0);
    }
    const QWORD length = c.memory ? samples.size() : frames * 8;
    ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) == length; }, 30s))
        << "the stream never played to its end";
    done = true;
    churner.join();
    // What the server still holds plays out.
    ASSERT_TRUE(recorder.waitForMore(rate * frameBytes / 2));
    if (c.memory) {
      EXPECT_TRUE(waitUntil([&] { return ends.load() > 0; }, 10s));
      EXPECT_EQ(ends.load(), 1) << "the end sync fires once";
    }
    const uint64_t underflows = outputUnderflows();
    EXPECT_EQ(
        departure(positionsHeard(recorder.stop()), frames, mayLose(c, GetParam(), underflows)), "")
        << "the server ran dry " << underflows << " times";
    if (defaultSink) {
      EXPECT_TRUE(positionsHeard(defaultSink->stop()).empty())
          << "the default sink heard a stream played into another";
    }
    EXPECT_TRUE(BASS_StreamFree(s));
  }
}

TEST_P(PulseOutputPlays, EveryFrameComesBackFromTheSinkOnceAndInOrder) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // In PipeWire's graph a mix that misses its cycle leaves that cycle silent,
  // and the stream cannot tell how often it did: under a sanitizer's slower
  // mix a loss is no fault of the output's, and none can be told from one.
  if (std::string(GetParam()) == "pipewire")
    GTEST_SKIP() << "under a sanitizer the mix misses some of PipeWire's cycles, which the "
                    "output cannot count, so what it loses cannot be judged";
#endif
  for (const PlayCase& c : playCases)
    if (!c.suspendSink) play(c);
}

TEST_P(PulseOutputPlays, EveryFrameComesBackFromASinkSuspendedAndResumed) {
  if (const char* stack = std::getenv("SONAVELL_SOUND_STACK");
      stack != nullptr && std::string(stack) == "pipewire")
    GTEST_SKIP() << "on PipeWire the recorder of the sink's monitor (parec) hears nothing more "
                    "once the sink is resumed, whichever output plays into it (the server's "
                    "client library's stream as well), so what plays cannot be judged there";
  for (const PlayCase& c : playCases)
    if (c.suspendSink) play(c);
}

INSTANTIATE_TEST_SUITE_P(Backends, PulseOutputPlays, outputBackends(), backendName);

class PulseOutputCloses : public PulseOutput {};

// BASS_Free while a stream plays: the stream is gone, its end never comes,
// and the output opens and plays to an end again afterwards.
TEST_P(PulseOutputCloses, WhilePlayingAndOpensAgain) {
  ASSERT_TRUE(init(-1));
  const auto samples = encode(positionSignal(rate * 3), 2);
  const auto image = wavImage(samples, rate, 2);
  std::atomic<int> ends{0};
  HSTREAM s = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
  ASSERT_NE(countEnds(s, ends), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) > 0; }, 10s));
  EXPECT_TRUE(BASS_Free());
  EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), static_cast<QWORD>(-1));
  EXPECT_EQ(ends.load(), 0);

  EXPECT_FALSE(BASS_Init(SDL_GetNumAudioDevices(0) + 5, rate, 0, nullptr, nullptr))
      << "a device that is not there fails at once";
  ASSERT_TRUE(init(-1));
  const auto shortImage = wavImage(encode(positionSignal(rate / 5), 2), rate, 2);
  s = BASS_StreamCreateFile(TRUE, shortImage.data(), 0, shortImage.size(), 0);
  ASSERT_NE(countEnds(s, ends), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  EXPECT_TRUE(waitUntil([&] { return ends.load() > 0; }, 20s));
}

INSTANTIATE_TEST_SUITE_P(Backends, PulseOutputCloses, outputBackends(), backendName);

// The thread that runs the output, by the name its backend gives it.
pid_t outputThread(const char* backend) {
  const auto found = threadsNamed(std::string(backend) == "pulse" ? "sonavell-pulse" : "SDLAudioP");
  return found.empty() ? -1 : found.front();
}

long wakeUps(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

// How often the output thread went to sleep and was woken again per
// second of sound it played, over three seconds of a stream.
double wakeUpsPerSecondPlayed(const char* backend) {
  setenv("SONAVELL_OUTPUT", backend, 1);
  BASS_Free();
  EXPECT_TRUE(BASS_Init(-1, rate, 0, nullptr, nullptr));
  const HSTREAM s = BASS_StreamCreate(rate, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  const std::vector<float> silence(size_t{rate} * 2 * 4, 0.0f);
  BASS_StreamPutData(s, silence.data(), static_cast<DWORD>(silence.size() * 4));
  BASS_ChannelPlay(s, FALSE);
  EXPECT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) > 0; }, 10s));
  const pid_t thread = outputThread(backend);
  EXPECT_GT(thread, 0) << "no output thread of " << backend;
  const QWORD p0 = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
  const long w0 = wakeUps(thread);
  EXPECT_TRUE(waitUntil(
      [&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) >= p0 + size_t{rate} * 8 * 3; }, 30s));
  const QWORD p1 = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
  const long w1 = wakeUps(thread);
  BASS_Free();
  return static_cast<double>(w1 - w0) / (static_cast<double>(p1 - p0) / (rate * 8));
}

// SDL's driver leaves the request size to the server, which then asks for a
// few milliseconds at a time; our own stream is asked for whole periods:
// its thread wakes about once a period (50 a second here, beside SDL's 160).
// SDL's output, measured in the same run, is the reference: a count of a
// thread's sleeps also grows with every wait for a lock on a busy machine,
// on both sides alike.
class PulseOutputThread : public OnPulseServer {};

TEST_F(PulseOutputThread, OursWakesFarLessOftenThanSdls) {
  SKIP_WITHOUT_OWN_SERVER_CLIENT();
  const double own = wakeUpsPerSecondPlayed("pulse");
  const double sdl = wakeUpsPerSecondPlayed("sdl");
  unsetenv("SONAVELL_OUTPUT");
  EXPECT_LT(own * 2, sdl) << "own " << own << ", SDL's " << sdl << " wake-ups a second";
}

// The program opens the output at 44100 Hz while the sink runs at 48000:
// our own output plays at the sink's rate, so the sound is resampled once,
// by the mix, and not again by the server.
TEST_F(PulseOutputThread, OursPlaysAtTheSinksOwnRate) {
  SKIP_WITHOUT_OWN_SERVER_CLIENT();
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  const HSTREAM s = BASS_StreamCreate(48000, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(s, 0u);
  EXPECT_STREQ(outputBackendName(), "pulse");
  std::vector<float> quiet(48000 * 2, 0.0f);
  BASS_StreamPutData(s, quiet.data(), static_cast<DWORD>(quiet.size() * sizeof(float)));
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  // Our stream's entry among the server's playback streams (the test
  // services keep one of their own on the sink).
  std::string ours;
  EXPECT_TRUE(waitUntil(
      [&] {
        std::string inputs;
        FILE* pactl = popen("pactl list sink-inputs", "r");
        if (pactl == nullptr) return false;
        char line[512];
        while (std::fgets(line, sizeof line, pactl) != nullptr) inputs += line;
        pclose(pactl);
        for (size_t at = inputs.find("Sink Input #"); at != std::string::npos;) {
          const size_t next = inputs.find("Sink Input #", at + 1);
          const std::string entry = inputs.substr(at, next - at);
          if (entry.find("\"Sonavell\"") != std::string::npos) ours = entry;
          at = next;
        }
        return !ours.empty();
      },
      10s))
      << "no playback stream of ours on the server";
  EXPECT_NE(ours.find("float32le 2ch 48000Hz"), std::string::npos) << ours;
  BASS_Free();
}

// A live monitor whose output thread is held up (here by a capture callback
// that takes 150 ms, on the thread that also mixes, as a loaded machine may
// hold it): each time the server runs dry the monitor's latency widens by a
// step, up to a bound, and a monitor that starts again starts at the
// shortest. Judged by the server's own underflow reports, not by the clock.
struct StallingMonitor {
  std::atomic<HSTREAM> stream{0};
  std::atomic<int> stallsLeft{0};
  std::atomic<int> blocks{0};
};

BOOL stallingBlock(HRECORD, const void* buffer, DWORD length, void* user) {
  auto* m = static_cast<StallingMonitor*>(user);
  BASS_StreamPutData(m->stream.load(), buffer, length);
  BASS_ChannelPlay(m->stream.load(), FALSE);
  m->blocks.fetch_add(1);
  if (m->stallsLeft.load() > 0) {
    m->stallsLeft.fetch_sub(1);
    std::this_thread::sleep_for(150ms);
  }
  return TRUE;
}

class PulseOutputMonitor : public OnPulseServer {
 protected:
  void TearDown() override {
    BASS_RecordFree();
    BASS_Free();
  }
};

TEST_F(PulseOutputMonitor, WidensItsLatencyEachTimeTheServerRunsDryUpToABound) {
  SKIP_WITHOUT_OWN_SERVER_CLIENT();
  if (const char* capture = std::getenv("SONAVELL_CAPTURE");
      capture != nullptr && std::string(capture) == "sdl")
    GTEST_SKIP() << "the stall needs the capture on our own client's thread, which mixes too";
  ASSERT_TRUE(BASS_Init(-1, rate, 0, nullptr, nullptr));
  ASSERT_TRUE(BASS_RecordInit(-1));
  // A stream filled ahead keeps the output open while the monitor comes
  // and goes.
  const HSTREAM ahead = BASS_StreamCreate(rate, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  const std::vector<float> quiet(size_t{rate} * 2 * 8, 0.0f);
  BASS_StreamPutData(ahead, quiet.data(), static_cast<DWORD>(quiet.size() * sizeof(float)));
  ASSERT_TRUE(BASS_ChannelPlay(ahead, FALSE));
  StallingMonitor m;
  m.stream = BASS_StreamCreate(rate, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(BASS_RecordStart(rate, 2, 0, stallingBlock, &m), 0u);
  ASSERT_STREQ(outputBackendName(), "pulse");
  // Past the switch to the monitor's buffering and its first requests.
  ASSERT_TRUE(waitUntil([&] { return m.blocks.load() >= 5 && liveMonitorInMix(); }, 20s));
  const size_t shortest = outputMonitorLatencyMs();
  EXPECT_GE(shortest, 15u);

  const uint64_t before = outputUnderflows();
  m.stallsLeft = 1;
  ASSERT_TRUE(waitUntil([&] { return outputUnderflows() > before; }, 20s))
      << "the server never ran dry while the output thread stood still";
  EXPECT_TRUE(waitUntil([&] { return outputMonitorLatencyMs() > shortest; }, 10s))
      << "still " << outputMonitorLatencyMs() << " ms after the server ran dry";

  // Many more: the latency stops at its bound.
  m.stallsLeft = 12;
  ASSERT_TRUE(waitUntil([&] { return m.stallsLeft.load() == 0; }, 60s));
  EXPECT_TRUE(waitUntil([&] { return outputMonitorLatencyMs() == 40; }, 10s))
      << outputMonitorLatencyMs() << " ms after " << outputUnderflows() - before
      << " times the server ran dry";

  // The monitor goes (the stream filled ahead plays on) and a new one comes.
  BASS_StreamFree(m.stream.exchange(0));
  ASSERT_TRUE(waitUntil([&] { return !liveMonitorInMix(); }, 10s));
  m.stream = BASS_StreamCreate(rate, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_TRUE(waitUntil([&] { return liveMonitorInMix(); }, 10s));
  EXPECT_LT(outputMonitorLatencyMs(), 40u) << "the new monitor kept the old one's latency";
  BASS_StreamFree(ahead);
}

}  // namespace
}  // namespace sonavell::audio::test
