// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// When to read the next piece for a live monitor: once it is surely
// complete, so one wake-up reads it whole.
//
// Read from shortly before a piece is due (as whole blocks are), the thread
// reaches the server's socket before the last few of the server's small
// sends and wakes for each of them, two or three times a piece. Read a
// little after it is due instead, the piece is all there, at the cost of
// that little delay. Such reads never wait, so they tell nothing of when
// pieces really complete; the schedule keeps the time from the last read
// that had to wait, a piece's duration at a time, and every few pieces reads
// from before the due time again to see where the device's clock has gone:
// - that read waits: the piece completed as it came in, the schedule starts
//   from there (a device clock a little slow or fast follows this way);
// - it does not wait: the pieces are coming faster than read (a clock fast
//   beyond what the early read allows, a backlog after a stall): no waits
//   at all until a read has to wait again, so a backlog is read at full
//   speed and never stays as delay.
#pragma once

#include <chrono>
#include <optional>

namespace sonavell::audio {

class LateReads {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LateReads(Clock::duration piece);

  // A piece came in at `arrived`, after the thread went back to reading at
  // `readFrom` (none for the first piece): when to read again. A time not
  // after `arrived` means at once.
  Clock::time_point next(Clock::time_point arrived, std::optional<Clock::time_point> readFrom);

  static constexpr unsigned probeEvery = 5;

 private:
  const Clock::duration piece_;
  const Clock::duration early_;           // how long before the due time a probe reads
  const Clock::duration late_;            // how long after it the other reads are
  std::optional<Clock::time_point> due_;  // when the last piece was complete, by the schedule
  unsigned sinceProbe_ = 0;
  bool lastWasProbe_ = false;
  bool catchingUp_ = false;
};

}  // namespace sonavell::audio
