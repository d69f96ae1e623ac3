// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/capture_settings.h"

#include "app/windows/main_window.h"
#include "platform/runtime_client.h"
#include "recorder/frame_layout.h"

namespace sonavell::app {
namespace {

using namespace main_window;

uint32_t selectedValue(const char* list) {
  return static_cast<uint32_t>(rt().entryValue(list, rt().selectedIndex(list)));
}

}  // namespace

int deviceNumber() { return rt().selectedIndex(kDeviceList); }
uint32_t sampleRate() { return selectedValue(kRateList); }
uint32_t sampleFlags() { return selectedValue(kFormatList); }

uint16_t bitsPerSample() {
  const int index = rt().selectedIndex(kFormatList);
  // The list's order gives the width. Without a selection the flags read 0,
  // which the library records as 16-bit, so the header says the same.
  if (index < 0 || index > 2)
    return static_cast<uint16_t>(8 * recorder::bytesPerSample(sampleFlags()));
  return static_cast<uint16_t>(8 << index);
}

}  // namespace sonavell::app
