// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/device_list.h"

#include <string>

#include "app/handlers.h"
#include "app/windows/main_window.h"
#include "platform/audio.h"
#include "platform/runtime_client.h"

namespace sonavell::app {

using main_window::kDeviceList;

namespace {

// With fewer than two devices this selects nothing: the default device.
constexpr int kFirstChoice = 1;

int indexOf(const std::string& name) {
  for (int i = 0; i < rt().entryCount(kDeviceList); ++i)
    if (rt().entryText(kDeviceList, i) == name) return i;
  return -1;
}

}  // namespace

// Every device is listed, whatever its flags say.
void listCaptureDevices() {
  BASS_DEVICEINFO info{};
  for (DWORD n = 0; BASS_RecordGetDeviceInfo(n, &info); ++n)
    rt().addEntry(kDeviceList, info.name ? info.name : "", static_cast<int32_t>(n));
}

// Devices come and go while the program runs: the list is read again each
// time it opens, and the device chosen stays chosen by its name. One that is
// gone gives way to the first choice, as at start-up.
void onDeviceListOpening() {
  const int selected = rt().selectedIndex(kDeviceList);
  const std::string chosen = rt().entryText(kDeviceList, selected);
  rt().clearEntries(kDeviceList);
  listCaptureDevices();
  if (selected < 0) return;
  const int again = indexOf(chosen);
  rt().setSelectedIndex(kDeviceList, again >= 0 ? again : kFirstChoice);
}

}  // namespace sonavell::app
