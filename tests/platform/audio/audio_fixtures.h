// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the audio library's suites: choosing the SDL driver for a
// case, collecting what a capture delivers, waiting for it, making signals.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "tests/e2e/child_process.h"

namespace sonavell::audio::test {

// Restarts the library's SDL audio on SDL's disk driver: capture reads
// `input`, output writes `output`. delayMs < 0 paces blocks in real time,
// 0 runs as fast as it can.
void useDiskDriver(const std::filesystem::path& input, const std::filesystem::path& output,
                   int delayMs);

// Restarts it on the PulseAudio driver; false when no server is configured
// (PULSE_SERVER unset), and the case should skip.
bool usePulseDriver();

// Whether the library was built with its own client of the sound server
// (SONAVELL_PULSE); a case about that client skips in a build without it.
constexpr bool ownServerClientBuilt() {
#ifdef SONAVELL_HAS_PULSE
  return true;
#else
  return false;
#endif
}
#define SKIP_WITHOUT_OWN_SERVER_CLIENT() \
  if (!ownServerClientBuilt()) GTEST_SKIP() << "built without our own client of the server"

// The suites on the test sound server: each case runs on the PulseAudio
// driver, and skips where no server is there.
class OnPulseServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!usePulseDriver())
      GTEST_SKIP() << "PULSE_SERVER is unset: no sound server (run ./test or tools/services.sh)";
  }
};

// A temporary folder that goes away with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::filesystem::path& path);

// Collects what a capture callback receives. Pass `Capture::callback` and the
// object as the user value.
class Capture {
 public:
  static BOOL callback(HRECORD handle, const void* buffer, DWORD length, void* user);

  std::vector<uint8_t> bytes() const;
  std::vector<DWORD> blockSizes() const;
  std::vector<HRECORD> handles() const;
  int started() const { return started_.load(); }
  int finished() const { return finished_.load(); }
  // Until this many blocks have come; false on timeout.
  bool waitForBlocks(int count, std::chrono::milliseconds timeout) const;

  // The callback's answer once this many blocks have arrived (TRUE before).
  std::atomic<int> stopAfter{-1};
  // Time each callback spends before returning, to widen races.
  std::atomic<int> holdMs{0};
  // Runs inside the callback after the block is stored.
  std::function<void(HRECORD)> inside;
  // The same, with the block as the callback was given it.
  std::function<void(HRECORD, const void*, DWORD)> insideWithBlock;

 private:
  mutable std::mutex mutex_;
  std::vector<uint8_t> bytes_;
  std::vector<DWORD> sizes_;
  std::vector<HRECORD> handles_;
  std::atomic<int> started_{0};
  std::atomic<int> finished_{0};
};

// The threads of this process whose names start with `prefix`, by id.
std::vector<pid_t> threadsNamed(const std::string& prefix);

// The capture devices' names, walking the list from device 0 as a device
// list does (which takes the library's snapshot of them afresh).
std::vector<std::string> captureDeviceNames();

// A shell line in a process group of its own, ended with the group when the
// object goes (a player the server moved to another sink ends too).
using sonavell::e2e::ShellLine;

// The command that plays a sine of `hz` for `seconds` into `sink`, as playTone.
std::string toneCommand(const std::string& sink, int hz, double seconds);

// Plays a sine of `hz` for `seconds` into `sink` with the server's own tools,
// with a buffer that rides out a busy machine's scheduling delays; false when
// the player failed.
bool playTone(const std::string& sink, int hz, double seconds);

// Peak of the newest 20 ms of a channel, left side, 0 to 1; -1 on failure.
double leftLevel(DWORD handle);

// The loudest bin above 0 of the channel's 2048-point FFT; -1 on failure.
int fftPeak(DWORD handle);

// Sets an end sync on `stream` that counts its runs in `ends`; its handle, 0
// when refused.
HSYNC countEnds(HSTREAM stream, std::atomic<int>& ends);
// Counts the recording's BASS_SYNC_DEV_FAIL calls into `failures`.
HSYNC countFailures(HRECORD recording, std::atomic<int>& failures);
// Whether a start failed to open its device: refused at once (0), or told
// by the recording's BASS_SYNC_DEV_FAIL within `timeout` (a start on a sound
// server returns before its device opens).
bool failsToOpen(HRECORD recording, std::chrono::milliseconds timeout);

// Polls `done` every 5 ms until it holds or the timeout passes.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// The sample flags of a bytes-per-sample count (1, 2 or 4).
DWORD flagsOfWidth(int bytesPerSample);

// Interleaved stereo frames of a sine of `amplitude` at `hz`, left and right equal.
std::vector<float> sine(double hz, double amplitude, int rate, int frames);

// Floats to samples of `bytesPerSample` (1: unsigned 8-bit, 2: signed 16-bit,
// 4: float), little-endian.
std::vector<uint8_t> encode(const std::vector<float>& samples, int bytesPerSample);

// SDL's number of the output device `name`, the number BASS_Init takes; -1
// when SDL lists no output of that name. SDL learns of a new sink a moment
// after the server made it, so a case waits for it with waitUntil.
int outputNumber(const std::string& name);

}  // namespace sonavell::audio::test
