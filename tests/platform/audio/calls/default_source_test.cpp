// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The default capture device (-1) on a real server of the suite's own
// (tools/services.sh run pulseaudio|pipewire): it is the server's default
// source, what the server's own recorder records, where that is neither
// the first source nor the default output's monitor, and it follows the
// default the user sets before a take. Two null sinks A and B, B the
// default output, and a pipe source play tones of their own, so what a
// take holds tells which source it recorded; the server's own list of
// recording streams says where ours went.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/support/tone_level.h"

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 20s;
constexpr int kToneA = 1000, kToneB = 2500, kTonePipe = 1500;

std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  return out;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A module of the server's, loaded with the object and unloaded with it.
class Module {
 public:
  explicit Module(const std::string& arguments)
      : index_(trimmed(commandOutput("pactl load-module " + arguments))) {}
  ~Module() {
    if (loaded()) std::system(("pactl unload-module " + index_ + " >/dev/null 2>&1").c_str());
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  bool loaded() const {
    return !index_.empty() && index_.find_first_not_of("0123456789") == std::string::npos;
  }

 private:
  std::string index_;
};

// A recording stream on the server: its index and the source it reads, by
// the source's name.
struct RecordingStream {
  std::string index, source;
  bool operator==(const RecordingStream&) const = default;
};

std::vector<RecordingStream> recordingStreams() {
  std::istringstream sources(commandOutput("pactl list short sources"));
  std::vector<std::pair<std::string, std::string>> byIndex;
  for (std::string line; std::getline(sources, line);) {
    std::istringstream fields(line);
    std::string index, name;
    if (fields >> index >> name) byIndex.emplace_back(index, name);
  }
  std::istringstream outputs(commandOutput("pactl list short source-outputs"));
  std::vector<RecordingStream> streams;
  for (std::string line; std::getline(outputs, line);) {
    std::istringstream fields(line);
    RecordingStream stream;
    if (!(fields >> stream.index >> stream.source)) continue;
    for (const auto& [index, name] : byIndex)
      if (index == stream.source) stream.source = name;
    streams.push_back(stream);
  }
  return streams;
}

std::vector<std::string> sourcesRecorded() {
  std::vector<std::string> sources;
  for (const RecordingStream& stream : recordingStreams()) sources.push_back(stream.source);
  return sources;
}

bool listedByServer(const std::string& source) {
  std::istringstream sources(commandOutput("pactl list short sources"));
  for (std::string line; std::getline(sources, line);)
    if (line.find("\t" + source + "\t") != std::string::npos) return true;
  return false;
}

// Makes `source` the server's default, as the desktop's sound settings do.
bool setDefaultSource(const std::string& source) {
  return waitUntil(
      [&] {
        return std::system(("pactl set-default-source " + source + " >/dev/null 2>&1").c_str()) ==
                   0 &&
               trimmed(commandOutput("pactl get-default-source")) == source;
      },
      kDeadline);
}

// A tone written into a pipe source's FIFO at about the pace it plays, in
// 20 ms pieces, until the object goes.
class PipeTone {
 public:
  PipeTone(const std::string& fifo, int hz) {
    writer_ = std::thread([this, fifo, hz] {
      // Without blocking: a source nobody records from reads nothing, and
      // what does not fit is left out, as a live source's sound is.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) return;
      constexpr int kFrames = 960;
      std::vector<int16_t> piece(kFrames * 2);
      for (long frame = 0; !stop_.load();) {
        for (int i = 0; i < kFrames; ++i, ++frame) {
          const auto v = static_cast<int16_t>(16000 * std::sin(2 * M_PI * hz * frame / 48000.0));
          piece[2 * i] = piece[2 * i + 1] = v;
        }
        if (::write(fd, piece.data(), piece.size() * 2) < 0 && errno != EAGAIN) break;
        std::this_thread::sleep_for(20ms);
      }
      ::close(fd);
    });
  }
  ~PipeTone() {
    stop_ = true;
    writer_.join();
  }
  PipeTone(const PipeTone&) = delete;
  PipeTone& operator=(const PipeTone&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

class DefaultSource : public OnPulseServer {
 protected:
  void SetUp() override {
    OnPulseServer::SetUp();
    if (IsSkipped()) return;
    if (std::getenv("SONAVELL_SERVER_OF_MY_OWN") == nullptr)
      GTEST_SKIP() << "changes the server's defaults: needs a server of its own "
                      "(tools/services.sh run, SONAVELL_SERVER_OF_MY_OWN=1)";
    fifo_ = (dir_.path() / "pipe").string();
    sinkA_ = std::make_unique<Module>(
        "module-null-sink sink_name=ds_a rate=48000 channels=2 sink_properties=device.description=DsA");
    sinkB_ = std::make_unique<Module>(
        "module-null-sink sink_name=ds_b rate=48000 channels=2 sink_properties=device.description=DsB");
    // What a desktop's PulseAudio loads (PipeWire's session manager does
    // the same by itself): it remembers where each program's streams went.
    restore_ = std::make_unique<Module>("module-stream-restore");
    pipe_ = std::make_unique<Module>("module-pipe-source source_name=ds_pipe file=" + fifo_ +
                                     " format=s16le rate=48000 channels=2 "
                                     "source_properties=device.description=DsPipe");
    ASSERT_TRUE(sinkA_->loaded() && sinkB_->loaded() && pipe_->loaded());
    ASSERT_TRUE(waitUntil(
        [] {
          return listedByServer("ds_a.monitor") && listedByServer("ds_b.monitor") &&
                 listedByServer("ds_pipe");
        },
        kDeadline));
    // B is the default output: its monitor is what a stream given no source
    // may be put on, and never the default source here.
    ASSERT_TRUE(waitUntil(
        [] {
          return std::system("pactl set-default-sink ds_b >/dev/null 2>&1") == 0 &&
                 trimmed(commandOutput("pactl get-default-sink")) == "ds_b";
        },
        kDeadline));
    tones_.push_back(std::make_unique<ShellLine>(toneCommand("ds_a", kToneA, 120)));
    tones_.push_back(std::make_unique<ShellLine>(toneCommand("ds_b", kToneB, 120)));
    pipeTone_ = std::make_unique<PipeTone>(fifo_, kTonePipe);
  }

  void TearDown() override {
    BASS_RecordFree();
    tones_.clear();
    sinkA_.reset();
    sinkB_.reset();
    pipeTone_.reset();
    pipe_.reset();
    std::system("pactl set-default-source test_sink.monitor >/dev/null 2>&1");
    std::system("pactl set-default-sink test_sink >/dev/null 2>&1");
  }

  // The user once moved the program's recording to `source` in the
  // desktop's sound settings: the server remembers it for the program
  // (module-stream-restore, WirePlumber's restore) and puts a later stream
  // of the program's that names no source there again, whatever the
  // default. The server's own recorder under the program's name stands in
  // for that earlier take.
  void userMovedTheProgramsRecordingTo(const std::string& source) {
    // A stream of the take before may still be on its way out.
    ASSERT_TRUE(waitUntil([] { return recordingStreams().empty(); }, kDeadline));
    ShellLine earlier("exec parecord --client-name=Sonavell --raw /dev/null");
    // Moved again until it is seen there: a busy session manager may not
    // have settled the new stream yet when the first move comes.
    ASSERT_TRUE(waitUntil(
        [&] {
          const auto streams = recordingStreams();
          if (streams.size() != 1) return false;
          if (sourcesRecorded() == std::vector<std::string>{source}) return true;
          const int moved = std::system(("pactl move-source-output " + streams[0].index + " " +
                                         source + " >/dev/null 2>&1")
                                            .c_str());
          (void)moved;  // judged by where the stream is seen
          return false;
        },
        kDeadline))
        << "the server's own recorder could not be moved to " << source;
  }

  static double level(const Capture& take, int hz) {
    const auto bytes = take.bytes();
    return sonavell::test::toneLevel(bytes.data(), bytes.size(), hz, 48000);
  }

  // Records from the default device until a second of `hz` is in, and
  // checks that no other source's tone is, and where the server put it.
  void recordsDefault(const std::string& source, int hz, Capture& take) {
    ASSERT_TRUE(BASS_RecordInit(-1));
    ASSERT_NE(BASS_RecordStart(48000, 2, 0, Capture::callback, &take), 0u);
    const bool heard = waitUntil(
        [&] { return take.bytes().size() >= 48000 * 4 * 2 && level(take, hz) > 0.2; }, kDeadline);
    const auto recorded = sourcesRecorded();
    EXPECT_EQ(recorded, std::vector<std::string>{source})
        << "the take's stream is not on the default source";
    EXPECT_TRUE(heard) << "the take does not hear the default source's " << hz << " Hz; A "
                       << level(take, kToneA) << ", B " << level(take, kToneB) << ", the pipe "
                       << level(take, kTonePipe);
    for (const int other : {kToneA, kToneB, kTonePipe}) {
      if (other == hz) continue;
      EXPECT_LT(level(take, other), 0.05) << "the take heard " << other << " Hz";
    }
    ASSERT_TRUE(BASS_RecordFree());
  }

  TempDir dir_;
  std::string fifo_;
  std::unique_ptr<Module> sinkA_, sinkB_, pipe_, restore_;
  std::vector<std::unique_ptr<ShellLine>> tones_;
  std::unique_ptr<PipeTone> pipeTone_;
};

struct DefaultCase {
  const char* name;
  const char* source;
  int hz;
};

class DefaultSourceCase : public DefaultSource,
                          public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultSourceCase, TheDefaultDeviceRecordsTheServersDefaultSource) {
  const DefaultCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(userMovedTheProgramsRecordingTo("ds_b.monitor"));
  ASSERT_TRUE(setDefaultSource(c.source));
  // The device list is read first, as at the program's start-up.
  captureDeviceNames();
  Capture take;
  recordsDefault(c.source, c.hz, take);
}

const DefaultCase defaultCases[] = {
    // Not the first source, and not the default output's monitor.
    {"MonitorOfTheOtherSink", "ds_a.monitor", kToneA},
    // Not a monitor at all.
    {"PipeSource", "ds_pipe", kTonePipe},
};

INSTANTIATE_TEST_SUITE_P(Arrangements, DefaultSourceCase, ::testing::ValuesIn(defaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DefaultSource, FollowsTheDefaultTheUserSetsBeforeTheTake) {
  if (!ownServerClientBuilt())
    GTEST_SKIP() << "built without our own client of the server, the default is SDL's, which "
                    "learns the server's default when its audio starts and not when it changes";
  ASSERT_NO_FATAL_FAILURE(userMovedTheProgramsRecordingTo("ds_b.monitor"));
  ASSERT_TRUE(setDefaultSource("ds_a.monitor"));
  captureDeviceNames();
  Capture first, second, third;
  recordsDefault("ds_a.monitor", kToneA, first);
  // Changed while no take runs, and at once pressed record.
  ASSERT_TRUE(setDefaultSource("ds_pipe"));
  recordsDefault("ds_pipe", kTonePipe, second);
  ASSERT_TRUE(setDefaultSource("ds_a.monitor"));
  recordsDefault("ds_a.monitor", kToneA, third);
}

}  // namespace
}  // namespace sonavell::audio::test
