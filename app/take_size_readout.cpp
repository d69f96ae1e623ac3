// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/take_size_readout.h"

#include <string>

#include "app/size_text.h"
#include "app/windows/main_window.h"
#include "platform/runtime_client.h"
#include "recorder/take.h"

namespace sonavell::app {

// Reads the length afresh on each call; stopSequence calls it after take::complete, so the size
// shown is the finished take's.
void showTakeSize() {
  rt().setText(main_window::kTakeSizeBox, "文件大小 " + sizeText(recorder::take::length()));
}

}  // namespace sonavell::app
