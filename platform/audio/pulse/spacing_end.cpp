// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/spacing_end.h"

#include <algorithm>

namespace sonavell::audio {

std::optional<WriteRequests::Clock::time_point> spacingEnd(
    std::optional<WriteRequests::Clock::time_point> asked, const WriteRequests& requests,
    WriteRequests::Clock::time_point now) {
  if (!asked || !requests.last || requests.period <= WriteRequests::Clock::duration::zero())
    return asked;
  // With a period of 20 ms and the last request at 0, a wait asked until 50 ends at 22 if now is
  // 10; at 30 there is no wait; from 40 on, 50 stands.
  const auto due = *requests.last + requests.period + requestMargin;
  if (due > now) return std::min(*asked, due);
  if (now < *requests.last + 2 * requests.period) return std::nullopt;
  return asked;
}

}  // namespace sonavell::audio
