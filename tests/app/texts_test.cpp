// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The two readout formats: the duration text and the shell's short size text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "app/channel_seconds.h"
#include "app/duration_text.h"
#include "app/size_text.h"

namespace sonavell::app {
namespace {

struct DurationCase {
  int32_t seconds;
  const char* text;
};

// Whole days are dropped: 90061 is 86400 + 3661, which leaves 01:01:01. Negative input does not
// wrap backwards but reads as zero, so a failed length or position shows 00:00:00.
TEST(DurationText, HoursMinutesSecondsWrappingAtADay) {
  const DurationCase cases[] = {
      {0, "00:00:00"},    {59, "00:00:59"},        {61, "00:01:01"},        {3599, "00:59:59"},
      {3600, "01:00:00"}, {86399, "23:59:59"},     {86400, "00:00:00"},     {90061, "01:01:01"},
      {-1, "00:00:00"},   {INT32_MIN, "00:00:00"}, {INT32_MAX, "03:14:07"},  // 2147483647 mod 86400
                                                                             // = 11647
  };
  for (const auto& c : cases) EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
}

// Values beyond the int32_t range stop at its ends, and NaN becomes -1. Since -0.5 is cut to 0, a
// negative result needs an input of -1 or less, or NaN.
TEST(DurationText, WholeSecondsCutTowardZeroAndFailuresStayNegative) {
  const struct {
    double seconds;
    int32_t whole;
  } cases[] = {
      {9.999f, 9},
      {59.99f, 59},
      {0.5f, 0},
      {-1.0f, -1},
      {-0.5f, 0},
      {NAN, -1},
      {INFINITY, INT32_MAX},
      {1e20f, INT32_MAX},
      {-1e20f, INT32_MIN},
      // The time left is a difference of two singles, exact in double.
      {double(3.0f) - double(0.1f), 2},
      {double(0.1f) - double(3.0f), -2},
      {2147483520.0, 2147483520},
      {2147483647.5, INT32_MAX},
      {-2147483648.5, INT32_MIN},
      {-INFINITY, INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(wholeSeconds(c.seconds), c.whole) << c.seconds;
  // Both steps together, as a readout would use them: 9.999 s must not show as 10.
  EXPECT_EQ(durationText(wholeSeconds(9.999f)), "00:00:09");
}

struct SizeCase {
  uint64_t bytes;
  const char* text;
};

// From KB on, the text has three digits, and the rest is cut: 1340 / 1024 = 1.308 gives 1.30, and
// 23506 / 1024 = 22.95 gives 22.9. The unit already changes at 1000 and not at 1024, so 1024000
// bytes, exactly 1000 KB, become 0.976 MB and show as 0.97 MB.
TEST(SizeText, TheShellsShortFormAroundEveryThreshold) {
  const SizeCase cases[] = {
      {0, "0 字节"},
      {1, "1 字节"},
      {1023, "1023 字节"},
      {1024, "1.00 KB"},
      {1340, "1.30 KB"},
      {10239, "9.99 KB"},  // 9.999: cut, not rounded up to 10.0
      {10240, "10.0 KB"},
      {23506, "22.9 KB"},
      {102399, "99.9 KB"},
      {102400, "100 KB"},
      {1023999, "999 KB"},
      {1024000, "0.97 MB"},  // 1000 KB or more moves to the next unit
      {1048575, "0.99 MB"},
      {1048576, "1.00 MB"},
      {1572864, "1.50 MB"},
      {2400016, "2.28 MB"},
      {176444, "172 KB"},
      {4294967295ull, "3.99 GB"},
      {uint64_t{1} << 40, "1.00 TB"},
      {uint64_t{1} << 50, "1.00 PB"},
      {uint64_t{1} << 60, "1.00 EB"},
      {UINT64_MAX, "15.9 EB"},  // no unit past EB
  };
  for (const auto& c : cases) EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace sonavell::app
