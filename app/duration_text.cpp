// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/duration_text.h"

#include <cstdio>

namespace sonavell::app {

std::string durationText(int32_t seconds) {
  if (seconds < 0) return "00:00:00";
  const int32_t n = seconds % 86400;
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", n / 3600, n % 3600 / 60, n % 60);
  return out;
}

}  // namespace sonavell::app
