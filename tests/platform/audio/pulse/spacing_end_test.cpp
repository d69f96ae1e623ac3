// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// When the connection's thread ends a spacing wait the capture asked for,
// given the output's write requests on the same connection.
#include "platform/audio/pulse/spacing_end.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace sonavell::audio::test {
namespace {

using namespace std::chrono_literals;
using Clock = WriteRequests::Clock;

TEST(SpacingEnd, TheWaitEndsJustAfterTheNextRequestIsDueUnlessThatIsLateOrNeverComes) {
  // Fixed rather than read from the clock: each row passes its own now, so the results are exact
  // to the millisecond.
  const Clock::time_point t0{1h};
  const std::optional<Clock::time_point> none;
  struct Case {
    const char* name;
    std::optional<Clock::time_point> asked;
    // The last request's time, empty before the first, then the gap expected until the next.
    WriteRequests requests;
    Clock::time_point now;
    // Empty when no wait was asked, but also when one was and the request is overdue.
    std::optional<Clock::time_point> ends;
  };
  // A request at t0 - 10ms with a 20ms gap is due at t0 + 10ms, and 2ms of margin gives t0 + 12ms.
  // From t0 - 25ms that sum is t0 - 3ms, already past, so no end is set; from t0 - 60ms the
  // request no longer counts and the capture's own time stands.
  const Case cases[] = {
      {"no output on the connection", t0 + 20ms, {none, 0ms}, t0, t0 + 20ms},
      {"an output not yet asked", t0 + 20ms, {none, 20ms}, t0, t0 + 20ms},
      {"no wait asked", none, {t0, 20ms}, t0 + 5ms, none},
      {"the request is due first", t0 + 20ms, {t0 - 10ms, 20ms}, t0, t0 + 12ms},
      {"the capture's wait ends first", t0 + 5ms, {t0 - 10ms, 20ms}, t0, t0 + 5ms},
      {"a request just served", t0 + 100ms, {t0, 20ms}, t0, t0 + 22ms},
      {"within the margin", t0 + 20ms, {t0 - 21ms, 20ms}, t0, t0 + 1ms},
      {"late: woken by it as it comes", t0 + 20ms, {t0 - 25ms, 20ms}, t0, none},
      {"no longer asked: a suspended sink", t0 + 20ms, {t0 - 60ms, 20ms}, t0, t0 + 20ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spacingEnd(c.asked, c.requests, c.now), c.ends);
  }
}

}  // namespace
}  // namespace sonavell::audio::test
