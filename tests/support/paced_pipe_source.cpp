// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/paced_pipe_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "tests/support/numbered_frames.h"

namespace sonavell::test {
namespace {

// Loads a pipe source into the sound server and feeds it numbered frames from a thread, each piece
// at a time computed from its frame number. The constructor makes a directory, loads the module,
// opens the pipe and starts the writer, in that order; a step that fails ends it there, and the
// destructor undoes what was reached. The writer shares its progress and its worst lateness with
// readers through atomics.
std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // Only a plain number passes as a module index; other text gives an empty string, which the
  // constructor takes as a refusal.
  return out.find_first_not_of("0123456789") == std::string::npos ? out : std::string();
}

timespec toTimespec(double seconds) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(std::floor(seconds));
  // 12.25 seconds become 12 s and 250000000 ns.
  t.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
  return t;
}

}  // namespace

double PacedPipeSource::monotonicSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

PacedPipeSource::PacedPipeSource(Options options) : options_(std::move(options)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "sonavell-pipe-source.XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so the pattern has to be a writable
  // string.
  if (mkdtemp(pattern.data()) == nullptr) return;
  dir_ = pattern;
  const auto fifo = dir_ / "source.fifo";
  // The module makes the pipe and reads it from the start: a writer's open
  // does not wait.
  module_ = commandOutput("pactl load-module module-pipe-source source_name=" +
                          options_.sourceName + " file=" + fifo.string() +
                          " format=float32le channels=2 rate=" + std::to_string(options_.rate) +
                          " source_properties=device.description=" + options_.description);
  if (module_.empty()) return;
  fd_ = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  // The first frame is due 50 ms ahead, which gives the thread time to start.
  start_ = monotonicSeconds() + 0.05;
  writer_ = std::thread([this] { write(); });
}

PacedPipeSource::~PacedPipeSource() {
  stop_.store(true, std::memory_order_release);
  // The writer is joined before its descriptor is closed, so it cannot write to a closed or reused
  // one.
  if (writer_.joinable()) writer_.join();
  if (fd_ >= 0) close(fd_);
  if (!module_.empty() && std::system(("pactl unload-module " + module_).c_str()) != 0)
    std::fprintf(stderr, "could not unload the pipe source's module %s\n", module_.c_str());
  std::error_code e;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, e);
}

double PacedPipeSource::capturedAt(double frame) const {
  // At rate 48000 and fast 0.0001, frame 48000 is due 1/1.0001 s, about 0.9999 s, after the start.
  return start_ + frame / (options_.rate * (1 + options_.fast));
}

void PacedPipeSource::write() {
  uint64_t state = options_.seed * 0x9E3779B97F4A7C15ULL + 1;
  const auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits over 2^53 give a double from 0 up to but not including 1; the same seed
    // repeats the same sequence.
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::vector<float> piece;
  uint64_t frame = 0;
  while (!stop_.load(std::memory_order_acquire)) {
    // At 48000 Hz this makes pieces of 240 to 1920 frames.
    const auto frames =
        static_cast<uint64_t>(std::lround((0.005 + 0.035 * uniform()) * options_.rate));
    // Written once its last frame is captured, and up to mostLateMs after.
    const double due = capturedAt(static_cast<double>(frame + frames)) +
                       uniform() * options_.mostLateMs / 1000;
    const timespec at = toTimespec(due);
    // Sleeping until an absolute time keeps one piece's delay from adding to the next, and an
    // interrupted sleep resumes with the same deadline.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    piece.resize(frames * 2);
    for (uint64_t i = 0; i < frames; ++i)
      sonavell::testing::NumberedFrames::make(frame + i, &piece[2 * i]);
    const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
    // A pipe may take part of a piece, so the rest is offered again until all bytes are in.
    size_t left = piece.size() * sizeof(float);
    while (left > 0) {
      const ssize_t n = ::write(fd_, bytes, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the server has gone
      bytes += n;
      left -= static_cast<size_t>(n);
    }
    const double lateMs = (monotonicSeconds() - capturedAt(static_cast<double>(frame + frames))) * 1000;
    // Only this thread stores the value, so a separate load and store lose no update.
    if (lateMs > worstLateMs_.load(std::memory_order_relaxed))
      worstLateMs_.store(lateMs, std::memory_order_release);
    frame += frames;
    written_.store(frame, std::memory_order_release);
  }
}

}  // namespace sonavell::test
