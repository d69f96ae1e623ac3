// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The audio library on a real PulseAudio server with the null sink test_sink
// (description "TestSink"), whose monitor is a capture device: what is played
// into the sink comes back from "Monitor of TestSink". Started by ./test or
// tools/services.sh; without PULSE_SERVER every case skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio.h"
#include "platform/audio/calls/capture_list.h"
#include "platform/audio/calls/open_devices.h"
#include "platform/audio/core/output_mixer.h"
#include "platform/audio/core/recording.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/e2e/child_process.h"
#include "tests/platform/audio/wav_image.h"
#include "tests/support/null_sink.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* monitorName = "Monitor of TestSink";

int deviceNumber(const std::string& name) {
  const auto names = captureDeviceNames();
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -2 : static_cast<int>(it - names.begin());
}

// The sink's monitor as the list names it, for recordings made directly.
CaptureDeviceId monitorDevice() {
  const int number = deviceNumber(monitorName);
  EXPECT_GE(number, 0) << "no capture device named " << monitorName;
  return listedCaptureDevice(static_cast<DWORD>(number)).value_or(CaptureDeviceId{});
}

class Pulse : public OnPulseServer {
 protected:
  void TearDown() override {
    BASS_RecordFree();
    BASS_Free();
    if (tone.joinable()) tone.join();
  }

  // Starts capturing the sink's monitor.
  HRECORD captureMonitor(DWORD rate, int width) {
    const int device = deviceNumber(monitorName);
    EXPECT_GE(device, 0) << "no capture device named " << monitorName;
    EXPECT_TRUE(BASS_RecordInit(device));
    return BASS_RecordStart(rate, 2, flagsOfWidth(width), Capture::callback, &capture);
  }

  // Waits until the capture hears something (an idle sink may stall a
  // capture's first seconds).
  bool waitForSignal(HRECORD handle, double above = 0.1) {
    return waitUntil([&] { return leftLevel(handle) > above; }, 20s);
  }

  // What a channel sounds like now, read until it sounds like the tone
  // expected: the first reads after the tone arrives still hold the silence
  // before it, and a later one may fall into a gap where a starved player or
  // feeder left the sink silent for a moment. A tone that never settles is
  // the last read, which the case then judges.
  struct Heard {
    int peak = -1;
    double left = -1;
    DWORD level = 0;
  };
  static Heard listen(DWORD handle, int bin, double left, int binWithin = 1,
                      double leftWithin = 0.05) {
    Heard h;
    waitUntil(
        [&] {
          h = {fftPeak(handle), leftLevel(handle), BASS_ChannelGetLevel(handle)};
          return std::abs(h.peak - bin) <= binWithin && std::abs(h.left - left) <= leftWithin;
        },
        20s);
    return h;
  }

  Capture capture;
  std::thread tone;
};

TEST_F(Pulse, TheDeviceListShowsTheSinksMonitorByNameInAStableOrder) {
  BASS_DEVICEINFO info{};
  const auto names = captureDeviceNames();
  ASSERT_NE(std::find(names.begin(), names.end(), monitorName), names.end());
  ASSERT_TRUE(BASS_RecordGetDeviceInfo(0, &info));
  const char* firstName = info.name;
  const std::string firstText = firstName;
  EXPECT_NE(info.flags & BASS_DEVICE_ENABLED, 0u);
  EXPECT_EQ(captureDeviceNames(), names) << "a second walk gives the same list";
  EXPECT_EQ(std::string(firstName), firstText) << "the name text stays valid";
  EXPECT_FALSE(BASS_RecordGetDeviceInfo(static_cast<DWORD>(names.size()), &info));
  // The monitor is the server's default source here.
  ASSERT_TRUE(BASS_RecordGetDeviceInfo(static_cast<DWORD>(deviceNumber(monitorName)), &info));
  EXPECT_NE(info.flags & BASS_DEVICE_DEFAULT, 0u);
}

struct ToneCase {
  DWORD rate;
  int width;
};

class PulseTone : public Pulse, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(PulseTone, ASinePlayedIntoTheSinkIsCapturedFromItsMonitor) {
  const auto [rate, width] = GetParam();
  tone = std::thread([] { EXPECT_TRUE(playTone("test_sink", 1000, 4.5)); });
  const HRECORD handle = captureMonitor(rate, width);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(waitForSignal(handle)) << "the tone never arrived";
  const int expectedBin = static_cast<int>(std::lround(1000.0 * 2048 / rate));
  const Heard heard = listen(handle, expectedBin, 0.5);
  EXPECT_NEAR(heard.peak, expectedBin, 1) << "1000 Hz at " << rate << " Hz";
  EXPECT_NEAR(heard.left, 0.5, 0.05) << "sox's vol 0.5";
  EXPECT_NEAR(static_cast<double>(heard.level >> 16), static_cast<double>(heard.level & 0xFFFF),
              500.0)
      << "both sides alike";
  ASSERT_TRUE(BASS_RecordFree());
  for (DWORD size : capture.blockSizes())
    ASSERT_EQ(size, rate / 10 * 2 * static_cast<DWORD>(width));
  for (HRECORD h : capture.handles()) ASSERT_EQ(h, handle);
}

INSTANTIATE_TEST_SUITE_P(RatesAndFormats, PulseTone,
                         ::testing::ValuesIn(std::vector<ToneCase>{
                             {48000, 2}, {44100, 4}, {22050, 1}, {8000, 2}}),
                         [](const auto& info) {
                           return std::to_string(info.param.rate) + "Hz_" +
                                  std::to_string(8 * info.param.width) + "bit";
                         });

// Feeds a push stream in real time from a plain thread, until `stop` is set.
void feedTone(HSTREAM s, DWORD rate, double hz, const std::atomic<bool>& stop) {
  const int frames = static_cast<int>(rate / 10);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; !stop.load(); ++i) {
    auto block = sine(hz, 0.5, static_cast<int>(rate), frames * (i + 1));
    block.erase(block.begin(), block.begin() + 2 * frames * i);
    const auto bytes = encode(block, 2);
    BASS_StreamPutData(s, bytes.data(), static_cast<DWORD>(bytes.size()));
    BASS_ChannelPlay(s, FALSE);
    std::this_thread::sleep_until(start + (i + 1) * 100ms);
  }
}

TEST_F(Pulse, APushStreamPlaysIntoTheSinkAndComesBackFromTheMonitor) {
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  const HSTREAM s = BASS_StreamCreate(22050, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(s, 0u);
  std::atomic<bool> stop{false};
  std::thread feeder(feedTone, s, 22050, 1500.0, std::cref(stop));
  const HRECORD handle = captureMonitor(44100, 2);
  ASSERT_NE(handle, 0u);
  const bool cameBack = waitForSignal(handle);
  const Heard heard = listen(handle, 70, 0.5);
  stop = true;
  feeder.join();
  ASSERT_TRUE(cameBack) << "the stream never came back";
  EXPECT_NEAR(heard.peak, 70, 1) << "1500 Hz at 44100 Hz lies in bin 70";
  EXPECT_NEAR(heard.left, 0.5, 0.05);
}

using sonavell::test::NullSink;
using sonavell::test::ServerModule;

// Onsets of clicks in one channel of interleaved 16-bit stereo: the first
// frame above a third of full scale after at least 300 ms below it.
std::vector<size_t> clickOnsets(const std::vector<uint8_t>& bytes, int channel) {
  std::vector<size_t> onsets;
  size_t quietSince = 0;
  bool first = true;
  for (size_t f = 0; 4 * f + 3 < bytes.size(); ++f) {
    const size_t at = 4 * f + 2 * static_cast<size_t>(channel);
    const int v = static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
    if (std::abs(v) > 10000) {
      if (first || f - quietSince > 48000 * 3 / 10) onsets.push_back(f);
      first = false;
      quietSince = f;
    }
  }
  return onsets;
}

// The live monitor end to end on the server, with the program's own capture
// callback and monitor: a click every second into one sink, the capture of
// that sink's monitor pushed into a push stream that plays into another
// sink. The two sinks are the left and right side of one null sink, so a
// single recording of its monitor holds each click and its echo on one
// timeline. Every click that comes back comes back once, in order, and the
// echo's delay holds where it started.
TEST_F(Pulse, TheLiveMonitorEchoesEachClickAtMostOnceAtASteadyDelay) {
  constexpr int clicks = 45;
  ServerModule pair(
      "module-null-sink sink_name=pair_sink channels=2 rate=48000"
      " sink_properties=device.description=PairSink");
  ServerModule left(
      "module-remap-sink sink_name=click_side master=pair_sink channels=1 remix=no"
      " master_channel_map=front-left channel_map=mono "
      "sink_properties=device.description=ClickSide");
  ServerModule right(
      "module-remap-sink sink_name=echo_side master=pair_sink channels=1 remix=no"
      " master_channel_map=front-right channel_map=mono "
      "sink_properties=device.description=EchoSide");
  ASSERT_TRUE(pair.loaded() && left.loaded() && right.loaded());
  int device = -2;
  ASSERT_TRUE(waitUntil([&] { return (device = deviceNumber("Monitor of ClickSide")) >= 0; }, 5s));

  // The program's side: output into the echo sink, capture from the click
  // sink's monitor, every block pushed into the monitor stream and played.
  int output = -1;
  ASSERT_TRUE(waitUntil([&] { return (output = outputNumber("EchoSide")) >= 0; }, 5s))
      << "no output EchoSide";
  ASSERT_TRUE(BASS_Init(output, 44100, 0, nullptr, nullptr));
  const HSTREAM monitor = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(monitor, 0u);
  std::atomic<bool> monitoring{true};
  // How late the capture's blocks came, beyond the earliest: a delay that no
  // queue after the capture can take back, and that a loaded machine adds
  // to the echo's. The callback's alone.
  std::chrono::steady_clock::time_point firstBlock;
  double earliestMs = 0, latestMs = 0;
  int blocks = 0;
  capture.insideWithBlock = [&](HRECORD, const void* buffer, DWORD length) {
    const auto now = std::chrono::steady_clock::now();
    if (blocks == 0) firstBlock = now;
    const double lateMs =
        std::chrono::duration<double, std::milli>(now - firstBlock).count() - 100.0 * blocks++;
    earliestMs = std::min(earliestMs, lateMs);
    latestMs = std::max(latestMs, lateMs);
    if (!monitoring.load()) return;
    // The block as given, as the program's callback pushes it: the stream
    // then hears each of its pieces as it comes.
    BASS_StreamPutData(monitor, buffer, length);
    BASS_ChannelPlay(monitor, FALSE);
  };
  ASSERT_TRUE(BASS_RecordInit(device));
  ASSERT_NE(BASS_RecordStart(48000, 2, 0, Capture::callback, &capture), 0u);

  TempDir dir;
  const auto clickFile = dir.path() / "clicks.raw", recording = dir.path() / "pair.raw";
  std::vector<uint8_t> feed(48000 * 2 * (clicks + 2), 0);
  for (int c = 0; c < clicks; ++c)
    for (size_t f = 0; f < 96; ++f) {
      const auto v = static_cast<uint16_t>(f < 48 ? 24000 : -24000);
      const size_t at = 2 * (48000 * static_cast<size_t>(c + 2) + f);
      feed[at] = static_cast<uint8_t>(v & 0xFF);
      feed[at + 1] = static_cast<uint8_t>(v >> 8);
    }
  writeFile(clickFile, feed);
  // The recording ends by what it holds, not by the clock: a loaded machine
  // may start the click player late, and a recording cut off by a timer
  // then lacks the last clicks.
  const auto recordedBytes = [&] {
    std::error_code noSize;
    const auto n = std::filesystem::file_size(recording, noSize);
    return noSize ? size_t{0} : static_cast<size_t>(n);
  };
  sonavell::e2e::ChildOptions into;
  into.stdoutFile = recording.string();
  sonavell::e2e::ChildProcess recorder({"parec", "--device=pair_sink.monitor", "--rate=48000",
                                        "--channels=2", "--format=s16le", "--latency-msec=20"},
                                       into);
  // The clicks start once the recording holds its first bytes (the idle
  // sink's silence), so the first click is never cut off by a late start.
  EXPECT_TRUE(waitUntil([&] { return recordedBytes() > 0; }, 30s)) << "parec never recorded";
  EXPECT_EQ(
      std::system(
          // The feed's player keeps a fifth of a second queued on the server:
          // at 20 ms, on two busy cores, a click went missing from the
          // recording altogether (44 of 45 in two runs of three, with the
          // recording running on long after the feed). The case judges where
          // clicks and echoes stand on the recording's one timeline, not how
          // soon the feed reached the sink.
          ("pacat --device=click_side --rate=48000 --channels=1 --format=s16le "
           "--latency-msec=200 " +
           clickFile.string())
              .c_str()),
      0);
  // Three seconds of sound past the feed's end hold the last click's echo.
  const size_t feedEnd = recordedBytes();
  EXPECT_TRUE(waitUntil([&] { return recordedBytes() >= feedEnd + 3 * 48000 * 4; }, 60s))
      << "parec stopped recording";
  EXPECT_TRUE(recorder.running()) << "parec ended early";
  recorder.terminate();
  monitoring = false;
  ASSERT_TRUE(BASS_RecordFree());

  const auto bytes = readFile(recording);
  const auto sent = clickOnsets(bytes, 0), echoed = clickOnsets(bytes, 1);
  ASSERT_EQ(sent.size(), static_cast<size_t>(clicks)) << "the click feed itself came out wrong";
  // Each click comes back at most once, and in order. A busy machine stalls
  // the capture or the output now and then; a stall ends in a burst whose
  // surplus the monitor drops to keep its delay, and a click may go with it,
  // so most must come back, not all. What must hold whatever the machine does
  // is that the delay neither stands nor grows: by their median, the echoes of
  // the feed's last third come back within a band of the first third's,
  // beyond what the capture's own late blocks add (no queue after the capture
  // can take that back). Under the sanitizers the capture itself falls behind
  // the server, and only count and order are judged.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr bool judgeTheDelay = false;
#else
  constexpr bool judgeTheDelay = true;
#endif
  std::vector<double> delaysMs;  // of the clicks that came back, in order
  size_t e = 0;
  for (size_t c = 0; c < sent.size(); ++c) {
    const size_t next = c + 1 < sent.size() ? sent[c + 1] : bytes.size() / 4;
    while (e < echoed.size() && echoed[e] < sent[c]) ++e;
    size_t here = 0;
    for (size_t k = e; k < echoed.size() && echoed[k] < next; ++k) ++here;
    ASSERT_LE(here, 1u) << "click " << c << " came back " << here << " times";
    if (here == 1) delaysMs.push_back(1000.0 * static_cast<double>(echoed[e] - sent[c]) / 48000.0);
  }
  ASSERT_GE(delaysMs.size(), sent.size() * 3 / 4) << "most clicks never came back";
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const auto third = static_cast<std::ptrdiff_t>(delaysMs.size() / 3);
  const double firstMs = median({delaysMs.begin(), delaysMs.begin() + third});
  const double lastMs = median({delaysMs.end() - third, delaysMs.end()});
  const double captureLateMs = latestMs - earliestMs;
  constexpr double kBandMs = 30.0;
  if (judgeTheDelay) {
    EXPECT_GE(lastMs, firstMs - kBandMs) << "the echo came ever sooner";
    EXPECT_LE(lastMs, firstMs + kBandMs + captureLateMs)
        << "the monitor fell behind its input: the capture's blocks came up to " << captureLateMs
        << " ms late";
  }
  std::vector<double> sorted = delaysMs;
  std::sort(sorted.begin(), sorted.end());
  RecordProperty("delay_median_ms", std::to_string(sorted[sorted.size() / 2]));
}

class PulseMemory : public Pulse, public ::testing::WithParamInterface<int> {};

TEST_P(PulseMemory, AMemoryStreamPlaysToItsEndAndFiresItsEndSyncOnce) {
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  // Two seconds: still playing when it is listened to, however late.
  const auto data = encode(sine(1000.0, 0.5, 44100, 44100 * 2), GetParam());
  const auto image = wavImage(data, 44100, GetParam());
  const HSTREAM s = BASS_StreamCreateFile(TRUE, image.data(), 0, image.size(), 0);
  ASSERT_NE(s, 0u);
  std::atomic<int> ends{0};
  ASSERT_NE(countEnds(s, ends), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, TRUE));
  const Heard heard = listen(s, 46, 0.5, 0, 0.02);
  EXPECT_NEAR(heard.left, 0.5, 0.02) << "the level of what plays";
  EXPECT_EQ(heard.peak, 46);
  ASSERT_TRUE(waitUntil([&] { return ends.load() > 0; }, 20s));
  // End syncs come in order on one thread: once a short stream started
  // after this end has ended too, a second end of the first, from any pass
  // of the output before, has come as well.
  const auto blip = wavImage(encode(sine(1000.0, 0.5, 44100, 4410), GetParam()), 44100, GetParam());
  const HSTREAM later = BASS_StreamCreateFile(TRUE, blip.data(), 0, blip.size(), 0);
  ASSERT_NE(later, 0u);
  std::atomic<int> laterEnds{0};
  ASSERT_NE(countEnds(later, laterEnds), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(later, TRUE));
  ASSERT_TRUE(waitUntil([&] { return laterEnds.load() > 0; }, 20s))
      << "a stream started after the end never ended";
  EXPECT_EQ(ends.load(), 1);
  EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), data.size());
  EXPECT_TRUE(BASS_StreamFree(later));
  EXPECT_TRUE(BASS_StreamFree(s));
}

INSTANTIATE_TEST_SUITE_P(Formats, PulseMemory, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(8 * info.param) + "bit"; });

// The server goes on buffering a paused capture; none of it may arrive.
// Each way a pause can be made: the device closed and opened again (what a
// server driver does), and our own stream corked and flushed on resume.
class PulsePause : public Pulse, public ::testing::WithParamInterface<bool> {};

TEST_P(PulsePause, WhatPlaysDuringAPauseIsNeverDelivered) {
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  const bool corked = GetParam();
  std::optional<Recording> own;
  HRECORD handle = 0;
  if (corked) {
    // SDL's device on a server keeps buffering while paused: the library
    // reopens it instead (the Reopened case), and never pauses it.
    if (std::getenv("SONAVELL_CAPTURE") != nullptr)
      GTEST_SKIP() << "SDL's device on a server is reopened, never paused";
    SKIP_WITHOUT_OWN_SERVER_CLIENT();
    own.emplace(Format{44100, 2, SampleType::s16}, monitorDevice(), Capture::callback, &capture,
                Recording::Reads{false, false, true, openCaptureDevice, backendHooks()});
    ASSERT_TRUE(own->start());
    EXPECT_EQ(own->backend(), "pulse");
  } else {
    handle = captureMonitor(44100, 2);
    ASSERT_NE(handle, 0u);
  }
  const auto pause = [&] { return corked ? own->pause() : BASS_ChannelPause(handle) != FALSE; };
  const auto resume = [&] {
    return corked ? own->play(false) : BASS_ChannelPlay(handle, FALSE) != FALSE;
  };
  ASSERT_TRUE(capture.waitForBlocks(2, 8s));
  ASSERT_TRUE(pause());
  const int atPause = capture.started();
  const size_t bytesAtPause = capture.bytes().size();

  const HSTREAM s = BASS_StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr);
  std::atomic<bool> stop{false};
  std::thread feeder([&] { feedTone(s, 44100, 1000.0, stop); });
  std::this_thread::sleep_for(800ms);
  stop = true;
  feeder.join();
  BASS_StreamFree(s);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(capture.started(), atPause) << "a block arrived while paused";

  ASSERT_TRUE(resume());
  ASSERT_TRUE(capture.waitForBlocks(atPause + 5, 8s));
  if (own) own->close();
  const auto bytes = capture.bytes();
  int peak = 0;
  for (size_t i = bytesAtPause; i + 1 < bytes.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8))));
  EXPECT_LT(peak, 300) << "the tone played during the pause arrived after it";
}

INSTANTIATE_TEST_SUITE_P(Ways, PulsePause, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Corked" : "Reopened"; });

// Notes the thread that runs a capture's callback; set up before it starts.
void noteCallbackThread(Capture& capture, std::atomic<pid_t>& thread) {
  capture.inside = [&thread](HRECORD) { thread = gettid(); };
}

// How often the thread that runs the capture callback went to sleep and was
// woken again, per block, over 20 blocks.
double wakeUpsPerBlock(const Capture& capture, const std::atomic<pid_t>& thread) {
  auto wakeUps = [&] {
    std::ifstream status("/proc/self/task/" + std::to_string(thread.load()) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1L;
  };
  EXPECT_TRUE(capture.waitForBlocks(3, 8s));
  const long w0 = wakeUps();
  const int b0 = capture.started();
  EXPECT_TRUE(capture.waitForBlocks(b0 + 20, 8s));
  const long w1 = wakeUps();
  const int b1 = capture.started();
  EXPECT_GE(w0, 0);
  return double(w1 - w0) / (b1 - b0);
}

// The reference the wake-ups of a capture are judged by, measured in the
// same run on the same machine and load: SDL's device on the monitor,
// reading every piece the server sends as it comes. A thread's wake-ups
// count every wait for a lock as well, and those grow with a busy machine
// on both sides of the comparison alike.
double wakeUpsPerBlockReadingEveryPiece(Format format) {
  Capture everyPiece;
  std::atomic<pid_t> thread{0};
  noteCallbackThread(everyPiece, thread);
  Recording plain(format, monitorDevice(), Capture::callback, &everyPiece,
                  Recording::Reads{true, false, false, openCaptureDevice, backendHooks()});
  EXPECT_TRUE(plain.start());
  const double wakeUps = wakeUpsPerBlock(everyPiece, thread);
  plain.close();
  return wakeUps;
}

// The server sends the monitor's audio in pieces of a few milliseconds (the
// services' client holds the sink at 20 ms), whatever block size a capture
// asks for. The library's capture waits out most of each block, so its
// thread wakes a few times per block, where one reading every piece (what
// SDL does by itself) wakes for each.
TEST_F(Pulse, TheCaptureThreadWakesAFewTimesPerBlockNotForEveryPieceTheServerSends) {
  SKIP_WITHOUT_OWN_SERVER_CLIENT();
  std::atomic<pid_t> pacedThread{0};
  noteCallbackThread(capture, pacedThread);
  ASSERT_NE(captureMonitor(44100, 2), 0u);
  const double paced = wakeUpsPerBlock(capture, pacedThread);
  const auto sizes = capture.blockSizes();
  EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](DWORD n) { return n == 17640; }))
      << "every block is 100 ms, as asked";
  ASSERT_TRUE(BASS_RecordFree());

  const double unpaced = wakeUpsPerBlockReadingEveryPiece(Format{44100, 2, SampleType::s16});
  EXPECT_LT(paced * 2, unpaced) << "paced " << paced << " wake-ups per block, every piece "
                                << unpaced;
}

// Our own stream on the server (unless SDL's is asked for) reads what the
// server sent over a block in one go: about one wake-up per block, where
// SDL's device unpaced wakes for each of the server's pieces (about five
// here; bench_audio_monitor_cpu has the figures).
TEST_F(Pulse, OurOwnStreamReadsTheServersPiecesABlockAtATime) {
  SKIP_WITHOUT_OWN_SERVER_CLIENT();
  const bool sdlAsked = std::getenv("SONAVELL_CAPTURE") != nullptr;
  Capture own;
  std::atomic<pid_t> ownThread{0};
  noteCallbackThread(own, ownThread);
  Recording ours(Format{48000, 2, SampleType::f32}, monitorDevice(), Capture::callback, &own,
                 Recording::Reads{true, false, true, openCaptureDevice, backendHooks()});
  ASSERT_TRUE(ours.start());
  EXPECT_EQ(ours.backend(), sdlAsked ? "sdl" : "pulse");
  const double wakeUps = wakeUpsPerBlock(own, ownThread);
  const auto sizes = own.blockSizes();
  ours.close();
  EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](DWORD n) { return n == 38400; }))
      << "every block is 100 ms, as asked";
  if (!sdlAsked) {
    const double unpaced = wakeUpsPerBlockReadingEveryPiece(Format{48000, 2, SampleType::f32});
    EXPECT_LT(wakeUps * 2, unpaced) << "own stream " << wakeUps << " wake-ups per block, SDL's "
                                    << "device reading every piece " << unpaced;
  }
}

// Ends the recording as it goes: declared after the locals a capture
// callback uses, so that the callback never outlives them, however the
// case ends.
struct RecordingEnds {
  ~RecordingEnds() { BASS_RecordFree(); }
};

// With the live monitor on, the capture and the output share one
// connection to the server: the pieces for the one and the requests for the
// other come to one thread, where the callback runs. How often that thread
// wakes, beside a capture without the monitor, is bench_audio_monitor_cpu's
// to measure (capture_wakeups_s): on a busy machine a count of a thread's
// sleeps grows with every wait for a lock.
TEST_F(Pulse, TheLiveMonitorsCaptureAndOutputShareOneThread) {
  if (std::getenv("SONAVELL_CAPTURE") != nullptr || std::getenv("SONAVELL_OUTPUT") != nullptr)
    GTEST_SKIP() << "SDL's capture or output was asked for";
  SKIP_WITHOUT_OWN_SERVER_CLIENT();
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  const HSTREAM monitor = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, nullptr);
  ASSERT_NE(monitor, 0u);
  std::atomic<pid_t> thread{0};
  const RecordingEnds ends;
  capture.insideWithBlock = [&](HRECORD, const void* buffer, DWORD length) {
    thread = gettid();
    BASS_StreamPutData(monitor, buffer, length);
    BASS_ChannelPlay(monitor, FALSE);
  };
  ASSERT_NE(captureMonitor(48000, 2), 0u);
  EXPECT_TRUE(capture.waitForBlocks(3, 8s));
  EXPECT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(monitor, BASS_POS_BYTE) > 0; }, 10s))
      << "the monitor plays";
  const auto shared = threadsNamed("sonavell-pulse");
  EXPECT_EQ(shared, std::vector<pid_t>{thread.load()})
      << "the capture callback runs on the one thread of the server's connection";
}

// A capture callback may make a stream on the output and free it again. On
// the server it runs on the thread the output shares, which must neither
// wait for its own lock nor for an answer from the server that only it can
// read: freeing the stream the output was opened for elsewhere, and opening
// the output from inside the callback.
TEST_F(Pulse, ACaptureCallbackMayFreeAndMakeTheOutputsOnlyStream) {
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  std::atomic<HSTREAM> stream{BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, nullptr)};
  ASSERT_NE(stream.load(), 0u);
  const std::vector<int16_t> quiet(4800 * 2 * 10, 0);
  BASS_StreamPutData(stream, quiet.data(), static_cast<DWORD>(quiet.size() * 2));
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  std::atomic<bool> freedFirst{false}, made{false};
  const RecordingEnds ends;
  capture.inside = [&](HRECORD) {
    const int block = capture.started();
    if (block == 3) freedFirst = BASS_StreamFree(stream.exchange(0)) != FALSE;
    if (block == 6) {
      const HSTREAM s = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, nullptr);
      BASS_StreamPutData(s, quiet.data(), static_cast<DWORD>(quiet.size() * 2));
      made = BASS_ChannelPlay(s, FALSE) != FALSE;
      stream = s;
    }
    if (block == 14) BASS_StreamFree(stream.exchange(0));
  };
  ASSERT_NE(captureMonitor(48000, 2), 0u);
  ASSERT_TRUE(capture.waitForBlocks(7, 10s));
  EXPECT_TRUE(freedFirst.load());
  EXPECT_TRUE(made.load());
  const HSTREAM second = stream.load();
  EXPECT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(second, BASS_POS_BYTE) > 0; }, 10s))
      << "the stream made in the callback plays";
  EXPECT_TRUE(capture.waitForBlocks(18, 10s)) << "the recording goes on";
  EXPECT_EQ(BASS_ChannelGetPosition(second, BASS_POS_BYTE), static_cast<QWORD>(-1))
      << "freed in the callback";
}

// Making the output's first stream opens the device, freeing its last one
// closes it, and both wait for the thread a capture callback runs on. A
// callback making and freeing streams while another thread does the same
// must not wait for that thread, nor that thread for it.
TEST_F(Pulse, StreamsMadeAndFreedInACaptureCallbackAndElsewhereAtOnceNeverHang) {
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  // Each stream made, played and freed counts as done, or as failed.
  const auto makeAndFree = [](std::atomic<int>& done, std::atomic<int>& failed) {
    const HSTREAM s = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, nullptr);
    const bool played = BASS_ChannelPlay(s, FALSE) != FALSE;
    ++(s != 0 && played && BASS_StreamFree(s) ? done : failed);
  };
  std::atomic<int> inCallback{0}, failedInCallback{0}, elsewhere{0}, failedElsewhere{0};
  const RecordingEnds ends;
  capture.inside = [&](HRECORD) {
    makeAndFree(inCallback, failedInCallback);
    makeAndFree(inCallback, failedInCallback);
  };
  ASSERT_NE(captureMonitor(48000, 2), 0u);
  ASSERT_TRUE(capture.waitForBlocks(2, 10s));
  for (const int until = capture.started() + 20; capture.started() < until;)
    makeAndFree(elsewhere, failedElsewhere);
  EXPECT_TRUE(capture.waitForBlocks(capture.started() + 3, 10s)) << "the recording goes on";
  EXPECT_GE(inCallback.load(), 2 * 20) << "streams made and freed in the callback";
  EXPECT_GT(elsewhere.load(), 0) << "streams made and freed elsewhere";
  EXPECT_EQ(failedInCallback.load(), 0) << "of " << inCallback.load() << " in the callback";
  EXPECT_EQ(failedElsewhere.load(), 0) << "of " << elsewhere.load() << " elsewhere";
}

TEST_F(Pulse, ACaptureDeviceThatDisappearsFailsHarmlessly) {
  NullSink gone("gone_sink", "GoneSink");
  ASSERT_TRUE(gone.pluggedIn());
  int device = -2;
  ASSERT_TRUE(waitUntil([&] { return (device = deviceNumber(gone.monitor())) >= 0; }, 10s))
      << "the new sink's monitor never showed";

  ASSERT_TRUE(BASS_RecordInit(device));
  const HRECORD handle = BASS_RecordStart(44100, 2, 0, Capture::callback, &capture);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(gone.unplug());
  std::this_thread::sleep_for(500ms);
  // Every call on the orphaned recording still answers, and frees cleanly.
  EXPECT_TRUE(BASS_ChannelPause(handle));
  EXPECT_FALSE(BASS_ChannelPlay(handle, FALSE)) << "the device is gone";
  EXPECT_NE(BASS_ChannelGetLevel(handle), 0xFFFFFFFFu);
  EXPECT_TRUE(BASS_RecordFree());
  EXPECT_TRUE(BASS_RecordInit(device)) << "the list keeps its numbers until walked again";
  const int blocksBefore = capture.started();
  EXPECT_TRUE(failsToOpen(BASS_RecordStart(44100, 2, 0, Capture::callback, &capture), 10s))
      << "a device that is gone cannot open, and a start on it is told so";
  EXPECT_EQ(capture.started(), blocksBefore);
}

}  // namespace
}  // namespace sonavell::audio::test
