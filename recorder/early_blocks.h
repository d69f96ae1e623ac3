// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Blocks captured after the device opened but before the window thread has
// let the last take go: the device is opened first, so a refused start keeps
// that take, and what it captures meanwhile waits here, in order, to go into
// the new take ahead of the next block.
//
// Threading: one thread at a time, as the take's writer: prepare() on the
// window thread while no capture runs; keep() and handOver() on the capture
// thread while blocks come, and handOver() once more on the window thread
// after the capture closed (no block comes then).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavell::recorder {

class EarlyBlocks {
 public:
  // Room for `bytes` (a second of the coming recording), nothing held. The
  // storage is kept from one recording to the next.
  void prepare(size_t bytes);
  // Keeps a whole block if it fits. One that does not fit is lost, which
  // takes a window thread held up for longer than the room lasts.
  void keep(const void* bytes, uint32_t length);
  // Gives what is held, in order, to `append` (false: the take is full) and
  // forgets it; false when `append` refused some of it.
  template <class Append>
  bool handOver(Append append) {
    if (held_ == 0) return true;
    const size_t held = held_;
    held_ = 0;
    return append(bytes_.data(), static_cast<uint32_t>(held));
  }
  size_t held() const { return held_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t held_ = 0;
};

}  // namespace sonavell::recorder
