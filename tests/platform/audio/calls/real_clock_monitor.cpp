// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/audio/calls/real_clock_monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio/core/handles.h"
#include "platform/audio/core/output_mixer.h"
#include "platform/audio/core/push_stream.h"
#include "tests/e2e/child_process.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/support/null_sink.h"
#include "tests/support/numbered_frames.h"
#include "tests/support/paced_pipe_source.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;
using sonavell::e2e::ChildOptions;
using sonavell::e2e::ChildProcess;
using sonavell::test::PacedPipeSource;

constexpr double sinkRate = 48000;

std::atomic<HSTREAM> monitorStream{0};

// As the recorder's capture callback does with every block.
BOOL monitorBlock(HRECORD, const void* buffer, DWORD length, void*) {
  BASS_StreamPutData(monitorStream.load(), buffer, length);
  BASS_ChannelPlay(monitorStream.load(), FALSE);
  return TRUE;
}

int captureNumber(const std::string& name) {
  const auto names = captureDeviceNames();
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

}  // namespace

RealClockResult runMonitorAcrossClocks(const RealClockRun& run) {
  RealClockResult r;
  r.heard = ::sonavell::testing::MonitorJudge(sinkRate, run.windowSeconds, run.steadyFrom, run.pitchFrom);
  const std::string tag = run.tag + std::to_string(getpid());
  // The source in float, so that each frame says which it is to a small
  // fraction; the capture takes it in the run's sample type.
  PacedPipeSource source({"paced_" + tag, "Paced_" + tag, run.rate, run.fast, run.mostLateMs,
                          static_cast<uint64_t>(run.rate) + 7});
  sonavell::test::NullSink out("heard_" + tag, "Heard_" + tag);
  if (!source.running() || !out.pluggedIn()) {
    r.error = "the server refused the pipe source or the null sink";
    return r;
  }
  // An idle null sink stalls the first moments of what plays into it: one
  // client of silence keeps it running.
  ChildOptions silence;
  silence.stdinFile = "/dev/zero";
  ChildProcess keepAlive({"pacat", "--latency-msec=20", "--device=" + out.sinkName()}, silence);
  int output = -1, capture = -1;
  if (run.baseline) {
    // Waits for the listener below as the monitor does, then plays through
    // the server's own tools.
  } else if (!waitUntil([&] { return (capture = captureNumber("Paced_" + tag)) >= 0; }, 10s) ||
      !waitUntil([&] { return (output = outputNumber("Heard_" + tag)) >= 0; }, 10s)) {
    r.error = "the library lists no pipe source or null sink";
    return r;
  }
  if (!run.baseline &&
      (!BASS_Init(output, 44100, 0, nullptr, nullptr) || !BASS_RecordInit(capture))) {
    r.error = "the devices did not open";
    BASS_Free();
    return r;
  }
  if (!run.baseline)
    monitorStream = BASS_StreamCreate(run.rate, 2, run.flags, STREAMPROC_PUSH, nullptr);

  // The listener: the server's recorder of the sink's monitor, read as it
  // records through a pipe of the run's own.
  TempDir dir;
  const auto fifo = dir.path() / "heard.fifo";
  mkfifo(fifo.c_str(), 0600);
  // Open before the recorder, which opens it to write only once it has a reader.
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ChildOptions into;
  into.stdoutFile = fifo.string();
  ChildProcess recorder({"parec", "--device=" + out.sinkName() + ".monitor", "--rate=48000",
                         "--channels=2", "--format=float32le", "--latency-msec=20"},
                        into);
  std::atomic<bool> stop{false};
  std::atomic<double> heardSeconds{0};
  std::thread listener([&] {
    ::sonavell::testing::NumberedFrames reader;
    std::vector<float> buf(2 * 4096);
    uint64_t frames = 0;
    double t0 = -1;
    size_t carried = 0;  // bytes of a frame carried over
    auto* bytes = reinterpret_cast<uint8_t*>(buf.data());
    while (!stop.load()) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(fd, bytes + carried, buf.size() * sizeof(float) - carried);
      if (n <= 0) {  // no writer yet, or the recorder ended
        std::this_thread::sleep_for(5ms);
        continue;
      }
      static FILE* dump = std::fopen("/tmp/rc_dump.raw", "wb");
      std::fwrite(bytes + carried, 1, static_cast<size_t>(n), dump);
      const size_t have = carried + static_cast<size_t>(n);
      const size_t whole = have / 8;
      // The sink played the first frame taken down about when it came.
      if (t0 < 0)
        t0 = PacedPipeSource::monotonicSeconds() - static_cast<double>(whole) / sinkRate;
      for (size_t i = 0; i < whole; ++i, ++frames) {
        const double at = t0 + static_cast<double>(frames) / sinkRate;
        const auto f = reader.read(&buf[2 * i]);
        r.heard.heard(at, f.value_or(-1), f ? source.capturedAt(*f) : 0);
      }
      carried = have - whole * 8;
      std::memmove(bytes, bytes + whole * 8, carried);
      heardSeconds.store(r.heard.heardSeconds);
    }
  });
  std::unique_ptr<ChildProcess> tools;
  size_t polls = 0;
  if (run.baseline) {
    ChildOptions line;
    line.ownProcessGroup = true;
    const std::string layout = " --rate=" + std::to_string(run.rate) +
                               " --channels=2 --format=s16le --latency-msec=20";
    tools = std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c",
                                 "parec --device=paced_" + tag + layout +
                                     " | pacat --device=" + out.sinkName() + layout},
        line);
  }
  const bool started =
      run.baseline || BASS_RecordStart(run.rate, 2, run.flags, monitorBlock, nullptr) != 0;
  // Judged by what was heard, not by the clock; the bound only ends a run
  // that stopped hearing anything.
  // The monitor's correction, as its converter plays it, from halfway on.
  std::vector<double> offs;
  std::shared_ptr<PushStream> stream;
  if (!run.baseline)
    stream = std::dynamic_pointer_cast<PushStream>(findChannel(monitorStream.load()));
  const bool enough = started && waitUntil(
                                     [&] {
                                       if (stream && heardSeconds.load() >= run.seconds / 2 &&
                                           ++polls % 20 == 0)
                                         offs.push_back(stream->correction() - run.fast);
                                       return heardSeconds.load() >= run.seconds;
                                     },
                                     std::chrono::milliseconds(
                                         static_cast<long>((run.seconds * 2 + 60) * 1000)));
  stream.reset();
  if (!offs.empty()) {
    std::vector<double> magnitudes;
    for (double o : offs) magnitudes.push_back(std::abs(o));
    std::sort(magnitudes.begin(), magnitudes.end());
    r.correctionOffMedian = magnitudes[magnitudes.size() / 2];
    r.correctionOffMost = magnitudes.back();
  }
  if (run.baseline) {
    tools.reset();
    r.backend = "parec | pacat";
  } else {
    BASS_RecordFree();
    r.underflows = outputUnderflows();
    r.backend = outputBackendName();
    BASS_StreamFree(monitorStream.load());
    BASS_Free();
  }
  stop = true;
  listener.join();
  recorder.terminate();
  close(fd);
  r.writerLateMs = source.worstLateMs();
  r.ran = enough;
  if (!started) r.error = "the capture did not start";
  else if (!enough) r.error = "heard only " + std::to_string(heardSeconds.load()) + " s";
  return r;
}

}  // namespace sonavell::audio::test
