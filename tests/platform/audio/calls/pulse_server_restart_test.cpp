// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server restarted (killed with SIGKILL and started again on the
// same socket, as a desktop's session does after a crash) and stopped
// (SIGSTOP, a server that no longer answers, then SIGCONT), on a server of
// the case's own (tools/services.sh run, with SONAVELL_SERVER_OF_MY_OWN=1),
// PulseAudio or PipeWire's pipewire-pulse.
//
// The live monitor is judged by what comes out: the capture records the
// default source (the test sink's monitor, into which a tone plays), the
// monitor plays into a sink of its own, and the server's own parec on that
// sink's monitor must hear the tone again once the server is back. A call
// made while the server is stopped must return before it is let go on: the
// guards are far above the library's bound and below libpulse's own timeout.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/calls/testing.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/wav_image.h"
#include "tests/support/null_sink.h"
#include "tests/support/own_server.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sonavell::test::NullSink;
using sonavell::test::OwnServer;

// Above the library's 3 s bound for one wait, under load and a sanitizer,
// and below the 26 s that libpulse's own timeout would take.
constexpr auto callGuard = 15s;
constexpr auto comeBackGuard = 40s;

// A tone into the test sink, long enough for any case.
std::string toneCommand() {
  return "sox -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth 120 sine 1000 vol 0.5 | "
         "pacat --latency-msec=50 --device=test_sink --rate=48000 --channels=2 --format=s16le";
}

// The monitor's own sink; gone with the server, so loaded again after a restart.
constexpr const char* monitorSink = "sonavell_monitor_out";
constexpr const char* monitorSinkDescription = "MonitorOut";

// SDL's number of the monitor's sink, -1 when SDL never lists it. The device
// list read at set-up does not wait for SDL's audio, which starts on a thread
// of its own: while that start runs SDL lists no output at all (and makes its
// lists), and BASS_Init given -1 would play the monitor on the default sink,
// where its listener hears nothing.
int monitorOutput() {
  int number = -1;
  waitUntil(
      [&] {
        return audio::testing::audioUp() &&
               (number = outputNumber(monitorSinkDescription)) >= 0;
      },
      callGuard);
  return number;
}

// The server's own recorder on the monitor sink, into a file.
class SinkListener {
 public:
  explicit SinkListener(const std::filesystem::path& file)
      : file_(file),
        recorder_("exec parec --device=" + std::string(monitorSink) +
                  ".monitor --rate=48000 --channels=2 --format=s16le --latency-msec=20 > " +
                  file.string()) {}

  // Whether any 10 ms of what came is clearly the tone, not silence.
  bool heardTone() const {
    const std::vector<uint8_t> bytes = readFile(file_);
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      const auto left = static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8));
      if (left > 4000 || left < -4000) return true;
    }
    return false;
  }

 private:
  std::filesystem::path file_;
  ShellLine recorder_;
};

// The app's capture callback with the live monitor on: every block is
// pushed to the monitor stream and the stream played.
struct LiveMonitor {
  std::atomic<HSTREAM> stream{0};
  Capture capture;

  LiveMonitor() {
    capture.insideWithBlock = [this](HRECORD, const void* block, DWORD length) {
      const HSTREAM s = stream.load();
      BASS_StreamPutData(s, block, length);
      BASS_ChannelPlay(s, FALSE);
    };
  }
  // The recording ends before its callback's capture goes.
  ~LiveMonitor() {
    BASS_RecordFree();
    untick();
  }
  LiveMonitor(const LiveMonitor&) = delete;
  LiveMonitor& operator=(const LiveMonitor&) = delete;

  void tick() { stream = BASS_StreamCreate(rate, 2, flags, STREAMPROC_PUSH, nullptr); }
  void untick() { BASS_StreamFree(stream.exchange(0)); }
  HRECORD record() {
    BASS_RecordInit(-1);
    return BASS_RecordStart(rate, 2, flags, &Capture::callback, &capture);
  }
  // The layout of the take and of the monitor, as the lists choose them.
  DWORD rate = 48000;
  DWORD flags = 0;
};

class ServerRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.present())
      GTEST_SKIP() << "needs a server of its own: tools/services.sh run pulseaudio|pipewire with "
                      "SONAVELL_SERVER_OF_MY_OWN=1 and SONAVELL_SERVICES_SCRIPT";
    // Made only on a server of the case's own, never on the shared one.
    monitorOut.emplace(monitorSink, monitorSinkDescription);
    ASSERT_TRUE(monitorOut->pluggedIn());
    ASSERT_TRUE(usePulseDriver());
    // The device list is read first, as at the program's start-up.
    if (readDeviceListFirst()) readDeviceList();
  }
  virtual bool readDeviceListFirst() const { return true; }
  static void readDeviceList() {
    BASS_DEVICEINFO info{};
    BASS_RecordGetDeviceInfo(0, &info);
  }
  void TearDown() override {
    server.resume();
    BASS_RecordFree();
    BASS_Free();
  }

  // The server killed and started again once the library has `noticed` it
  // gone, as a desktop's session restarts it a moment after a crash; when
  // it answered again.
  Clock::time_point restartServer(const std::function<bool()>& noticed) {
    EXPECT_TRUE(server.kill9());
    EXPECT_TRUE(waitUntil(noticed, comeBackGuard)) << "the library never noticed the server gone";
    EXPECT_TRUE(server.restart()) << "the server did not start again";
    const Clock::time_point back = Clock::now();
    EXPECT_TRUE(monitorOut->plugInAfterServerRestart());
    return back;
  }

  OwnServer server;
  // Twenty seconds of tone for a preview to play from memory, as the take's
  // WAV image; a member, so that it outlives the streams reading it, which
  // go only with BASS_Free in TearDown when a case ends early.
  const std::vector<uint8_t> previewImage =
      wavImage(encode(sine(1000.0, 0.5, 48000, 48000 * 20), 2), 48000, 2);
  // The monitor's own sink; gone with the server, so loaded again after a restart.
  std::optional<NullSink> monitorOut;
  TempDir dir;
};

TEST_F(ServerRestart, TheTakeGoesOnAndTheMonitorIsHeardAgain) {
  LiveMonitor live;
  const int out = monitorOutput();
  ASSERT_GE(out, 0) << "SDL does not list the monitor's sink";
  ASSERT_TRUE(BASS_Init(out, 48000, 0, nullptr, nullptr));
  live.tick();
  ASSERT_NE(live.stream.load(), 0u);
  const HRECORD take = live.record();
  ASSERT_NE(take, 0u);
  size_t blocksBefore = 0;
  Clock::time_point back;
  {
    ShellLine tone(toneCommand());
    SinkListener before(dir.path() / "before.raw");
    ASSERT_TRUE(waitUntil([&] { return before.heardTone(); }, comeBackGuard))
        << "the monitor was not heard before the restart";
    ASSERT_TRUE(waitUntil([&] { return leftLevel(take) > 0.1; }, comeBackGuard))
        << "the take does not hear the tone before the restart";
    // The tone plays into the take until the server dies: its level falls
    // to nothing only once the library knows the take's device gone, and no
    // block comes until the server is back.
    back = restartServer([&] {
      if (leftLevel(take) != 0.0) return false;
      blocksBefore = live.capture.blockSizes().size();
      return true;
    });
  }
  ShellLine tone(toneCommand());
  SinkListener after(dir.path() / "after.raw");
  const size_t blocksAtBack = live.capture.blockSizes().size();
  const bool captured =
      waitUntil([&] { return live.capture.blockSizes().size() > blocksAtBack; }, comeBackGuard);
  const Clock::time_point capturedAt = Clock::now();
  // The output takes from the monitor again: the stream's position moves.
  const QWORD stood = BASS_ChannelGetPosition(live.stream.load(), BASS_POS_BYTE);
  const bool pulled =
      waitUntil([&] { return BASS_ChannelGetPosition(live.stream.load(), BASS_POS_BYTE) != stood; },
                comeBackGuard);
  const Clock::time_point pulledAt = Clock::now();
  const bool heard = waitUntil([&] { return after.heardTone(); }, comeBackGuard);
  const Clock::time_point heardAt = Clock::now();
  EXPECT_TRUE(captured) << "the take did not go on after the restart";
  EXPECT_TRUE(pulled && heard) << "the live monitor was not heard again once the server was back";
  const auto ms = [&](Clock::time_point t) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t - back).count());
  };
  if (captured && pulled && heard)
    std::printf(
        "%s: after the server answered, the take went on at %lld ms, the monitor played "
        "again at %lld ms and was heard on the sink at %lld ms\n",
        server.stack().c_str(), ms(capturedAt), ms(pulledAt), ms(heardAt));
  EXPECT_TRUE(live.capture.waitForBlocks(static_cast<int>(blocksBefore) + 20, comeBackGuard))
      << "the take did not go on after the restart";
  EXPECT_TRUE(waitUntil([&] { return leftLevel(live.capture.handles().back()) > 0.1; }, 10s))
      << "the take does not hear the tone after the restart";
}

TEST_F(ServerRestart, APreviewGoesOnOrEndsAsAtItsEnd) {
  ASSERT_TRUE(BASS_Init(-1, 48000, 0, nullptr, nullptr));
  const auto& image = previewImage;
  const HSTREAM preview = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
  ASSERT_NE(preview, 0u);
  std::atomic<int> ends{0};
  ASSERT_NE(countEnds(preview, ends), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(preview, TRUE));
  ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(preview, BASS_POS_BYTE) > 48000 * 4; },
                        comeBackGuard));

  // With no server to open on, a preview ends as at its end rather than
  // stand still: the library has noticed once it did.
  restartServer([&] { return ends.load() > 0; });
  const QWORD frozenAt = BASS_ChannelGetPosition(preview, BASS_POS_BYTE);
  const bool settled = waitUntil(
      [&] {
        return ends.load() > 0 ||
               BASS_ChannelGetPosition(preview, BASS_POS_BYTE) > frozenAt + 48000 * 4;
      },
      comeBackGuard);
  EXPECT_TRUE(settled) << "the preview stands still: it neither went on nor ended";
  // A second end would come while the output tries to open again, or once
  // it has: a preview started anew and heard moving on the new server
  // comes after both.
  const HSTREAM again = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
  ASSERT_NE(again, 0u);
  ASSERT_TRUE(BASS_ChannelPlay(again, TRUE));
  EXPECT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(again, BASS_POS_BYTE) > 48000 * 4; },
                        comeBackGuard))
      << "a preview started after the restart does not play";
  EXPECT_LE(ends.load(), 1) << "the end came more than once";
  EXPECT_TRUE(BASS_StreamFree(again));
  if (settled)
    std::printf("%s: the preview %s\n", server.stack().c_str(),
                ends.load() == 1 ? "ended as at its end" : "went on");
}

// Calls made one after another on a thread of their own, as the window
// thread makes them, while the server is stopped: each must return before
// the server is let go on.
struct Step {
  const char* call;
  std::function<void()> run;
};

void eachReturnsWhileStopped(OwnServer& server, const std::vector<Step>& steps) {
  std::atomic<size_t> done{0};
  std::thread caller([&] {
    for (const Step& step : steps) {
      const Clock::time_point started = Clock::now();
      step.run();
      const auto took =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      std::printf("%s returned after %lld ms with the server stopped\n", step.call,
                  static_cast<long long>(took.count()));
      ++done;
    }
    // What SDL kept for this thread (its error text among it) goes with it,
    // as the library's own threads hand theirs back.
    SDL_TLSCleanup();
  });
  for (size_t i = 0; i < steps.size(); ++i) {
    const bool returned = waitUntil([&] { return done.load() > i; }, callGuard);
    EXPECT_TRUE(returned) << steps[i].call << " did not return while the server was stopped";
    if (!returned) break;
  }
  server.resume();
  caller.join();
}

// Where the server stops, and what the user does meanwhile.
enum class StopsWhen {
  beforeAudioStarts,  // before the program's first call: SDL's own start waits
  beforeInit,         // after the device list, before the output opens
  midTake,            // a take with the monitor on runs
};

struct StallCase {
  const char* name;
  StopsWhen when;
};

class ServerStalled : public ServerRestart, public ::testing::WithParamInterface<StallCase> {
 protected:
  bool readDeviceListFirst() const override {
    return GetParam().when != StopsWhen::beforeAudioStarts;
  }
};

TEST_P(ServerStalled, TheCallsReturnAndEverythingComesBack) {
  LiveMonitor live;
  const StopsWhen when = GetParam().when;
  // Before SDL's start no device has a number: the monitor plays on the
  // default sink, made the monitor's own for this case.
  int out = -1;
  if (when == StopsWhen::beforeAudioStarts) {
    ASSERT_EQ(std::system((std::string("pactl set-default-sink ") + monitorSink).c_str()), 0);
  } else {
    out = monitorOutput();
    ASSERT_GE(out, 0) << "SDL does not list the monitor's sink";
  }
  if (when == StopsWhen::midTake) {
    ASSERT_TRUE(BASS_Init(out, 48000, 0, nullptr, nullptr));
    live.tick();
    ASSERT_NE(live.record(), 0u);
    ASSERT_TRUE(live.capture.waitForBlocks(5, comeBackGuard));
  }
  const size_t blocksBefore = live.capture.blockSizes().size();
  ShellLine tone(toneCommand());
  ASSERT_TRUE(server.stop());

  std::vector<Step> steps;
  if (when == StopsWhen::beforeAudioStarts)
    steps.push_back({"BASS_RecordGetDeviceInfo (device list)", [&] { readDeviceList(); }});
  if (when != StopsWhen::midTake)
    steps.push_back({"BASS_Init", [&] { BASS_Init(out, 48000, 0, nullptr, nullptr); }});
  else
    steps.push_back({"BASS_RecordFree", [&] { BASS_RecordFree(); }});
  steps.push_back({"BASS_StreamFree (monitor unticked)", [&] { live.untick(); }});
  steps.push_back({"BASS_StreamCreate (monitor ticked)", [&] { live.tick(); }});
  std::atomic<HRECORD> take{0};
  steps.push_back({"BASS_RecordStart", [&] { take = live.record(); }});
  steps.push_back({"BASS_ChannelPause (recording)", [&] { BASS_ChannelPause(take.load()); }});
  steps.push_back({"BASS_ChannelPlay (recording)", [&] { BASS_ChannelPlay(take.load(), FALSE); }});
  eachReturnsWhileStopped(server, steps);
  if (HasFailure()) return;

  // The take that was started while the server stood still begins once it
  // answers; the monitor with it.
  SinkListener after(dir.path() / "after.raw");
  EXPECT_TRUE(live.capture.waitForBlocks(static_cast<int>(blocksBefore) + 10, comeBackGuard))
      << "no take came in after the server went on";
  EXPECT_TRUE(waitUntil([&] { return after.heardTone(); }, comeBackGuard))
      << "the live monitor was not heard once the server went on; the take's level "
      << leftLevel(take.load()) << ", the monitor's position "
      << BASS_ChannelGetPosition(live.stream.load(), BASS_POS_BYTE) << ", its level "
      << leftLevel(live.stream.load());
}

// What the window calls on the user's presses, each made while the server is
// stopped, in an order the window allows: pause, resume and stop a take,
// untick the monitor (the output closes with its last stream), start a
// preview (the output must open again) and stop it, tick the monitor, and
// record, pause and resume again. Our own client's bound for one answer is
// set far past the guard, so a call that waits for the server still waits
// when the guard runs out, and the case fails; one that never waits returns
// while the server is still stopped. Once the server goes on, the take
// started meanwhile records the tone and the monitor ticked meanwhile plays.
// Every rate and every format the lists offer, each once, the defaults first.
struct LayoutCase {
  const char* name;
  DWORD rate;
  DWORD flags;
};

class StoppedServer : public ServerRestart, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(StoppedServer, TheWindowsCallsNeverWaitForAStoppedServer) {
  audio::testing::setServerAnswerBound(std::chrono::duration_cast<std::chrono::milliseconds>(
      callGuard * 4));
  struct BoundBack {
    ~BoundBack() { audio::testing::setServerAnswerBound(3s); }
  } boundBack;
  LiveMonitor live;
  live.rate = GetParam().rate;
  live.flags = GetParam().flags;
  const int out = monitorOutput();
  ASSERT_GE(out, 0) << "SDL does not list the monitor's sink";
  ASSERT_TRUE(BASS_Init(out, 44100, 0, nullptr, nullptr));
  live.tick();
  ASSERT_NE(live.stream.load(), 0u);
  const HRECORD first = live.record();
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(live.capture.waitForBlocks(5, comeBackGuard));
  const auto& image = previewImage;
  ShellLine tone(toneCommand());
  ASSERT_TRUE(server.stop());

  std::atomic<HRECORD> take{0};
  std::atomic<HSTREAM> preview{0};
  const auto startPreview = [&] {
    preview = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
    BASS_ChannelPlay(preview.load(), TRUE);
  };
  eachReturnsWhileStopped(
      server,
      {
          {"BASS_ChannelPause (pause)", [&] { BASS_ChannelPause(first); }},
          {"BASS_ChannelPlay (resume)", [&] { BASS_ChannelPlay(first, FALSE); }},
          {"BASS_RecordFree (stop)", [&] { BASS_RecordFree(); }},
          {"BASS_StreamFree (monitor unticked)", [&] { live.untick(); }},
          {"BASS_StreamCreateFile, BASS_ChannelPlay (preview)", startPreview},
          {"BASS_StreamFree (preview stopped)", [&] { BASS_StreamFree(preview.load()); }},
          {"BASS_StreamCreate (monitor ticked)", [&] { live.tick(); }},
          {"BASS_RecordInit, BASS_RecordStart (record)", [&] { take = live.record(); }},
          {"BASS_ChannelPause (pause)", [&] { BASS_ChannelPause(take.load()); }},
          {"BASS_ChannelPlay (resume)", [&] { BASS_ChannelPlay(take.load(), FALSE); }},
      });
  if (HasFailure()) return;
  ASSERT_NE(take.load(), 0u) << "the start made while the server stood still was refused";
  ASSERT_NE(live.stream.load(), 0u) << "the monitor ticked while the server stood still was refused";

  // Begun once the server answers: blocks of the new take, with the tone in
  // them, and the monitor heard on its sink.
  SinkListener after(dir.path() / "after.raw");
  const size_t blocksBefore = live.capture.blockSizes().size();
  EXPECT_TRUE(live.capture.waitForBlocks(static_cast<int>(blocksBefore) + 10, comeBackGuard))
      << "the take started while the server stood still never began";
  EXPECT_TRUE(waitUntil([&] { return leftLevel(take.load()) > 0.1; }, comeBackGuard))
      << "the take started while the server stood still does not hear the tone";
  EXPECT_TRUE(waitUntil([&] { return after.heardTone(); }, comeBackGuard))
      << "the monitor ticked while the server stood still was not heard";
}

// Each case runs in a process of its own (CMakeLists.txt names each one).
const LayoutCase layoutCases[] = {
    {"Rate22050Int16", 22050, 0},
    {"Rate8000Int8", 8000, BASS_SAMPLE_8BITS},
    {"Rate12000Float", 12000, BASS_SAMPLE_FLOAT},
    {"Rate32000Int16", 32000, 0},
    {"Rate44100Int8", 44100, BASS_SAMPLE_8BITS},
    {"Rate48000Float", 48000, BASS_SAMPLE_FLOAT},
};

INSTANTIATE_TEST_SUITE_P(Layouts, StoppedServer, ::testing::ValuesIn(layoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

const StallCase stallCases[] = {
    {"BeforeAudioStarts", StopsWhen::beforeAudioStarts},
    {"AtStartUp", StopsWhen::beforeInit},
    {"MidTakeWithTheMonitorOn", StopsWhen::midTake},
};

INSTANTIATE_TEST_SUITE_P(Stops, ServerStalled, ::testing::ValuesIn(stallCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonavell::audio::test
