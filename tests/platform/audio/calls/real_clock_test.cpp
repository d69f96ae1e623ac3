// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor on a real sound server across two real clocks, a
// minute a case (real_clock_monitor.h says how it is heard). The offset
// of the capture's clock comes from SONAVELL_CLOCK_PPM, so that each runs
// on a server of its own, side by side with the others. Judged on what the
// listener heard: the delay's medians over every 10 s from the 10th second
// within 4 ms of each other, the pitch of every second from the 20th within
// 0.02 % of the input's, and nothing dropped, repeated or played as silence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/calls/real_clock_monitor.h"

namespace sonavell::audio::test {
namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

double clockPpm() {
  const char* ppm = std::getenv("SONAVELL_CLOCK_PPM");
  return ppm == nullptr ? 0.0 : std::strtod(ppm, nullptr);
}

class MonitorAcrossClocks : public OnPulseServer {};

// At the program's default layout (22050 Hz, 16 bit), pieces written up to
// 5 ms late at irregular lengths.
TEST_F(MonitorAcrossClocks, HoldsItsDelayAndTheInputsPitch) {
  RealClockRun run;
  run.fast = clockPpm() / 1e6;
  run.flags = flagsOfWidth(2);
  const RealClockResult r = runMonitorAcrossClocks(run);
  ASSERT_TRUE(r.ran) << r.error << "; " << r.heard.describe();
  if (underSanitizer)
    GTEST_SKIP() << "the monitor played across the clocks (judged above); its delay and pitch are "
                    "not judged under a sanitizer, where the capture and the output fall behind "
                    "the server all the time";
  if (r.backend != "pulse")
    GTEST_SKIP() << "the monitor played across the clocks; its delay and pitch are judged on our "
                    "own output alone, not on the \"" << r.backend << "\" backend";
  // A machine too busy to run the output's or the writer's thread in time
  // breaks the sound whatever the monitor does: the output's server ran dry,
  // or a piece came later than the source is meant to be late.
  if (r.underflows > 0 || r.writerLateMs > run.mostLateMs + 15)
    GTEST_SKIP() << "the machine held the output (its server ran dry " << r.underflows
                 << " times) or the source's writer (" << r.writerLateMs
                 << " ms late) up; not judged: " << r.heard.describe();
  EXPECT_EQ(r.heard.faults(), 0u) << r.heard.describe() << "; the server ran dry "
                                  << r.underflows << " times";
  EXPECT_LE(r.heard.mediansBand(), 4.0) << r.heard.describe();
  EXPECT_LE(std::abs(r.heard.worstSecondPitch), 0.0002) << r.heard.describe();
  EXPECT_LE(r.correctionOffMedian, 0.0002) << "at most " << r.correctionOffMost;
}

}  // namespace
}  // namespace sonavell::audio::test
