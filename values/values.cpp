// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "values/values.h"

namespace sonavell::values {

void reset() {
  captureHandle = 0;
  lastBlockSize = 0;
  monitorStream = 0;
  previewStream = 0;
  spectrumActive = 0;
  statusTicks = 0;
  silentTicks = 0;
}

}  // namespace sonavell::values
