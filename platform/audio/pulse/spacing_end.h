// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// When a spacing wait of a connection's thread ends (pulse_connection.h).
//
// The capture asks its thread to wait a while after a read, so that the
// server's small pieces are read a few at a time. The output on the same
// connection is asked by the server for a period at a time, on its sink's
// clock. Its thread must then wake soon, or the sink runs short: so the wait
// ends just after the next request is due, and the pieces that came
// meanwhile are read in the same wake-up. A request that is late (due, and
// not come) ends the wait at once; the thread then sleeps on the socket, and
// whatever comes first wakes it. Requests that stopped coming (a suspended
// sink) bound nothing.
#pragma once

#include <chrono>
#include <optional>

namespace sonavell::audio {

struct WriteRequests {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> last;  // when the server last asked
  Clock::duration period{};               // how often it asks; zero: no output
};

// How long after a request is due the wait ends: the server sends it on its
// sink's ticks, a little after the period to the microsecond.
constexpr auto requestMargin = std::chrono::milliseconds(2);

// The end of the wait the capture asked for until `asked`, at `now`; none
// for no wait.
std::optional<WriteRequests::Clock::time_point> spacingEnd(
    std::optional<WriteRequests::Clock::time_point> asked, const WriteRequests& requests,
    WriteRequests::Clock::time_point now);

}  // namespace sonavell::audio
