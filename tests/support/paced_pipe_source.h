// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A capture device whose clock is not the output's: a pipe source on the
// test sound server (module-pipe-source), fed by a thread of the test's own
// that writes numbered frames (numbered_frames.h) paced on CLOCK_MONOTONIC
// at the source's rate times (1 + fast), in pieces of irregular length
// (5-40 ms) and each up to `mostLateMs` late, as a device's driver hands
// them over. A null sink is paced by the server on the same clock at its
// nominal rate, so a monitor from this source into a null sink plays across
// two clocks that differ by exactly `fast`.
//
// Threading: the writer is the object's own thread; the rest is any one
// thread's.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace sonavell::test {

class PacedPipeSource {
 public:
  struct Options {
    std::string sourceName;
    std::string description;  // the capture device's name as the library lists it
    unsigned rate = 48000;
    double fast = 0;          // 0.0001: the source's clock runs 100 ppm fast
    double mostLateMs = 5;    // how late a piece may be written
    uint64_t seed = 1;
  };

  explicit PacedPipeSource(Options options);
  ~PacedPipeSource();
  PacedPipeSource(const PacedPipeSource&) = delete;
  PacedPipeSource& operator=(const PacedPipeSource&) = delete;

  // Whether the server took the module and the writer runs.
  bool running() const { return writer_.joinable(); }
  const Options& options() const { return options_; }
  // When frame `frame` was due to be captured, in CLOCK_MONOTONIC seconds.
  double capturedAt(double frame) const;
  uint64_t framesWritten() const { return written_.load(std::memory_order_acquire); }
  // How much later than it was due any piece was written at most: beyond
  // mostLateMs, the machine held the writer up.
  double worstLateMs() const { return worstLateMs_.load(std::memory_order_acquire); }

  // CLOCK_MONOTONIC now, in seconds.
  static double monotonicSeconds();

 private:
  void write();

  Options options_;
  std::filesystem::path dir_;
  std::string module_;
  int fd_ = -1;
  double start_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> written_{0};
  std::atomic<double> worstLateMs_{0};
  std::thread writer_;
};

}  // namespace sonavell::test
