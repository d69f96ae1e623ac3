// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/device_list.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/handlers.h"
#include "app/windows/main_window.h"
#include "platform/audio.h"
#include "platform/runtime_client.h"

namespace sonavell::app {

using main_window::kDeviceList;

namespace {

// A device as the library tells it apart: by the driver's identifier where
// it gives one (two devices may share a name, and a name may move to
// another device when devices come and go), else by its name.
struct Device {
  std::string name;
  std::optional<std::string> driver;

  bool isSameAs(const Device& other) const {
    return driver ? driver == other.driver : name == other.name;
  }
};

Device deviceOf(const BASS_DEVICEINFO& info) {
  return {info.name ? info.name : "",
          info.driver ? std::optional<std::string>(info.driver) : std::nullopt};
}

// The devices as the list was last read, in its order: asking the library
// again would not do, since a query of device 0 reads its list afresh.
// Written and read on the window thread only.
std::vector<Device> listed;
// Whether the list was ever read: until it is, start-up's choice is still
// to be made. Window thread only.
bool everRead = false;

int indexOf(const Device& chosen, const std::vector<Device>& devices) {
  for (size_t i = 0; i < devices.size(); ++i)
    if (chosen.isSameAs(devices[i])) return static_cast<int>(i);
  return -1;
}

// The devices the library reports now, every one whatever its flags say;
// nullopt when it could not read its list (a sound server that does not
// answer, or is gone), which says nothing of whether a device is there.
std::optional<std::vector<Device>> readDevices() {
  std::vector<Device> devices;
  BASS_DEVICEINFO info{};
  for (DWORD n = 0; BASS_RecordGetDeviceInfo(n, &info); ++n) devices.push_back(deviceOf(info));
  if (BASS_ErrorGetCode() == BASS_ERROR_NOTAVAIL) return std::nullopt;
  return devices;
}

void show(std::vector<Device> devices) {
  listed = std::move(devices);
  for (size_t n = 0; n < listed.size(); ++n)
    rt().addEntry(kDeviceList, listed[n].name, static_cast<int32_t>(n));
}

}  // namespace

void listCaptureDevices() {
  listed.clear();
  auto devices = readDevices();
  everRead = devices.has_value();
  if (devices) show(std::move(*devices));
}

// Read late, the list chooses nothing: the take records the default device
// until the user chooses, as it would have while the list was empty.
void listCaptureDevicesIfUnread() {
  if (everRead || !rt().enabled(kDeviceList)) return;
  auto devices = readDevices();
  if (!devices) return;
  everRead = true;
  rt().clearEntries(kDeviceList);
  show(std::move(*devices));
}

// Devices come and go while the program runs: the list is read again each
// time it opens, and the device chosen stays chosen, wherever it now is.
// One that is gone leaves nothing chosen rather than another in its place.
// A list that could not be read is not a device gone: the entries stay as
// they were, the choice with them, and the library's numbers still name
// the devices they showed.
void onDeviceListOpening() {
  auto devices = readDevices();
  if (!devices) return;
  everRead = true;
  const int selected = rt().selectedIndex(kDeviceList);
  const std::optional<Device> chosen =
      selected >= 0 && static_cast<size_t>(selected) < listed.size()
          ? std::optional<Device>(listed[static_cast<size_t>(selected)])
          : std::nullopt;
  rt().clearEntries(kDeviceList);
  show(std::move(*devices));
  if (chosen) rt().setSelectedIndex(kDeviceList, indexOf(*chosen, listed));
}

}  // namespace sonavell::app
