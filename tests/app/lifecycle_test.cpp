// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown over the real runtime: the device list as the
// library reports it, the output device and the spectrum canvas, and closing
// the window in the middle of a recording.
#include "platform/qt/canvas_widget.h"
#include "tests/app/main_window_fixture.h"
#include "app/windows/main_window.h"

// The main window's controls, by their roles.
namespace main_window = sonavell::app::main_window;

namespace sonavell::test {
namespace {

using Devices = std::vector<std::optional<std::string>>;

struct DeviceCase {
  const char* name;
  Devices devices;
  int selected;
};

class StartUp : public MainWindowTest, public testing::WithParamInterface<DeviceCase> {
  Devices devices() override { return GetParam().devices; }
};

TEST_P(StartUp, ListsEveryDeviceInOrderAndSelectsTheSecond) {
  const DeviceCase& c = GetParam();
  auto* list = session().widget<QComboBox>(main_window::kDeviceList);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), int(c.devices.size()));
  for (int i = 0; i < list->count(); ++i) {
    EXPECT_EQ(list->itemText(i).toStdString(), c.devices[i].value_or("")) << i;
    EXPECT_EQ(ui().entryValue(main_window::kDeviceList, i), i);
  }
  EXPECT_EQ(ui().selectedIndex(main_window::kDeviceList), c.selected);
  // One query past the last device, with the same record each time.
  const auto queries = scripted::callsNamed("BASS_RecordGetDeviceInfo");
  ASSERT_EQ(queries.size(), c.devices.size() + 1);
  for (size_t i = 0; i < queries.size(); ++i) {
    EXPECT_EQ(queries[i].args[0], int64_t(i));
    EXPECT_EQ(queries[i].args[1], queries[0].args[1]);
  }

  const auto init = scripted::callsNamed("BASS_Init");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].args, (std::vector<int64_t>{-1, 44100, 0, 0, 0}));
  EXPECT_TRUE(scripted::outputOpen());
  // The status strip's separator: one light grey line along its top edge.
  auto* strip = session().widget<qt::CanvasWidget>(main_window::kStatusStrip);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->lines(), (QList<QLine>{QLine(0, 0, ui().width(main_window::kStatusStrip), 0)}));
  EXPECT_EQ(strip->pen(), QColor(215, 215, 215));
  EXPECT_EQ(ui().width(main_window::kSpectrumCanvas), 505);  // the spectrum module has its canvas
  EXPECT_EQ(ui().height(main_window::kSpectrumCanvas), 96);

  // Without a second device a recording goes to the library's default one.
  click(main_window::kRecordButton);
  EXPECT_EQ(scripted::callsNamed("BASS_RecordInit").back().args[0], c.selected);
  click(main_window::kRecordButton);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, StartUp,
    testing::Values(DeviceCase{"none", {}, -1}, DeviceCase{"one", {"Only Mic"}, -1},
                    DeviceCase{"three_one_unnamed", {"Mic A", std::nullopt, "麦克风 C"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The devices at start-up, the one the user picks (-1: none), the devices
// when the list is next opened, and what the list then holds and selects.
struct ReopenCase {
  const char* name;
  Devices atStart;
  int picked;
  Devices later;
  int selected;
};

class DeviceListOpened : public MainWindowTest, public testing::WithParamInterface<ReopenCase> {
  Devices devices() override { return GetParam().atStart; }
};

TEST_P(DeviceListOpened, ReadsTheDevicesAgainAndKeepsTheChoiceByName) {
  const ReopenCase& c = GetParam();
  auto* list = session().widget<QComboBox>(main_window::kDeviceList);
  ASSERT_NE(list, nullptr);
  ui().setSelectedIndex(main_window::kDeviceList, c.picked);
  scripted::setDevices(c.later);
  list->showPopup();
  list->hidePopup();
  ASSERT_EQ(list->count(), int(c.later.size()));
  for (int i = 0; i < list->count(); ++i) {
    EXPECT_EQ(list->itemText(i).toStdString(), c.later[i].value_or("")) << i;
    EXPECT_EQ(ui().entryValue(main_window::kDeviceList, i), i) << "an entry's value is its device number";
  }
  EXPECT_EQ(ui().selectedIndex(main_window::kDeviceList), c.selected);
  // The recording goes to the device the list shows.
  click(main_window::kRecordButton);
  EXPECT_EQ(scripted::callsNamed("BASS_RecordInit").back().args[0], c.selected);
  click(main_window::kRecordButton);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceListOpened,
    testing::Values(
        ReopenCase{"plugged_in_before_the_choice",
                   {"Mic A", "Mic B"},
                   1,
                   {"USB Mic", "Mic A", "Mic B"},
                   2},
        ReopenCase{"first_device_chosen", {"Mic A", "Mic B"}, 0, {"Mic B", "Mic A"}, 1},
        // Nothing stands in for it: nothing is chosen, as with no second device.
        ReopenCase{"chosen_one_unplugged", {"Mic A", "Mic B", "Mic C"}, 2, {"Mic A", "Mic B"}, -1},
        ReopenCase{"all_gone", {"Mic A", "Mic B"}, 1, {}, -1},
        ReopenCase{"none_chosen_stays_so", {"Mic A"}, -1, {"Mic A", "USB Mic"}, -1},
        ReopenCase{"came_back_after_start_up", {}, -1, {"USB Mic", "Mic A"}, -1},
        ReopenCase{
            "unnamed_kept", {"Mic A", std::nullopt}, 1, {std::nullopt, "Mic A", "Mic B"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The same where the library tells each device by its driver's identifier
// (a sound server's stable names): two devices share a description, and the
// numbered name "(2)" moves to another device when one comes back.
struct IdentityCase {
  const char* name;
  std::vector<scripted::Device> atStart;
  int picked;
  std::vector<scripted::Device> later;
  int selected;
};

class DeviceListOpenedWithDrivers : public MainWindowTest,
                                    public testing::WithParamInterface<IdentityCase> {};

TEST_P(DeviceListOpenedWithDrivers, KeepsTheChoiceByTheDevicesIdentity) {
  const IdentityCase& c = GetParam();
  auto* list = session().widget<QComboBox>(main_window::kDeviceList);
  ASSERT_NE(list, nullptr);
  const auto open = [&] {
    list->showPopup();
    list->hidePopup();
  };
  scripted::setDevicesWithDrivers(c.atStart);
  open();
  ui().setSelectedIndex(main_window::kDeviceList, c.picked);
  scripted::setDevicesWithDrivers(c.later);
  open();
  ASSERT_EQ(list->count(), int(c.later.size()));
  for (int i = 0; i < list->count(); ++i)
    EXPECT_EQ(list->itemText(i).toStdString(), c.later[i].name.value_or("")) << i;
  EXPECT_EQ(ui().selectedIndex(main_window::kDeviceList), c.selected);
  // Opened again with nothing changed, the choice stays where it is.
  open();
  EXPECT_EQ(ui().selectedIndex(main_window::kDeviceList), c.selected);
  click(main_window::kRecordButton);
  EXPECT_EQ(scripted::callsNamed("BASS_RecordInit").back().args[0], c.selected);
  click(main_window::kRecordButton);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceListOpenedWithDrivers,
    testing::Values(
        IdentityCase{"twin_back_behind_the_chosen_one",
                     {{"Monitor of XSink", "a.monitor"}, {"Monitor of XSink (2)", "b.monitor"}},
                     1,
                     {{"Monitor of XSink", "b.monitor"}, {"Monitor of XSink (2)", "a.monitor"}},
                     0},
        IdentityCase{"chosen_twin_gone_not_replaced_by_the_other",
                     {{"Mic", "mic"},
                      {"Monitor of XSink", "a.monitor"},
                      {"Monitor of XSink (2)", "b.monitor"}},
                     1,
                     {{"Mic", "mic"}, {"Monitor of XSink", "b.monitor"}},
                     -1},
        IdentityCase{"renamed_device_kept",
                     {{"Mic", "mic"}, {"Old name", "usb"}},
                     1,
                     {{"New name", "usb"}, {"Mic", "mic"}},
                     0},
        IdentityCase{"plugged_in_before_the_choice",
                     {{"Mic", "mic"}, {"Monitor of XSink", "a.monitor"}},
                     1,
                     {{"USB Mic", "usb"}, {"Mic", "mic"}, {"Monitor of XSink", "a.monitor"}},
                     2}),
    [](const auto& info) { return std::string(info.param.name); });

// A list the library could not read (a sound server that does not answer,
// or is gone) is not a device gone: the entries stay, the one chosen stays
// chosen, and a take records it. Once the list reads again, the choice
// follows the device, and only one the library reports gone leaves nothing
// chosen.
struct UnreadableCase {
  const char* name;
  std::vector<scripted::Device> atStart;
  int picked;
  std::vector<scripted::Device> later;  // once the list reads again
  int selectedLater;
};

class DeviceListUnreadable : public MainWindowTest,
                             public testing::WithParamInterface<UnreadableCase> {};

TEST_P(DeviceListUnreadable, KeepsTheEntriesAndTheChoiceUntilTheListReadsAgain) {
  const UnreadableCase& c = GetParam();
  auto* list = session().widget<QComboBox>(main_window::kDeviceList);
  ASSERT_NE(list, nullptr);
  const auto open = [&] {
    list->showPopup();
    list->hidePopup();
  };
  scripted::setDevicesWithDrivers(c.atStart);
  open();
  ui().setSelectedIndex(main_window::kDeviceList, c.picked);

  scripted::failListing(true);
  scripted::setDevicesWithDrivers({});
  for (int again = 0; again < 2; ++again) {
    open();
    ASSERT_EQ(list->count(), int(c.atStart.size()));
    for (int i = 0; i < list->count(); ++i) {
      EXPECT_EQ(list->itemText(i).toStdString(), c.atStart[i].name.value_or("")) << i;
      EXPECT_EQ(ui().entryValue(main_window::kDeviceList, i), i);
    }
    EXPECT_EQ(ui().selectedIndex(main_window::kDeviceList), c.picked) << "the choice was dropped";
  }
  click(main_window::kRecordButton);
  EXPECT_EQ(scripted::callsNamed("BASS_RecordInit").back().args[0], c.picked);
  click(main_window::kRecordButton);

  scripted::failListing(false);
  scripted::setDevicesWithDrivers(c.later);
  open();
  ASSERT_EQ(list->count(), int(c.later.size()));
  EXPECT_EQ(ui().selectedIndex(main_window::kDeviceList), c.selectedLater);
  click(main_window::kRecordButton);
  EXPECT_EQ(scripted::callsNamed("BASS_RecordInit").back().args[0], c.selectedLater);
  click(main_window::kRecordButton);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceListUnreadable,
    testing::Values(
        UnreadableCase{"chosen_one_found_where_it_moved",
                       {{"Mic", "mic"}, {"Monitor of A", "a.monitor"}},
                       1,
                       {{"USB Mic", "usb"}, {"Mic", "mic"}, {"Monitor of A", "a.monitor"}},
                       2},
        UnreadableCase{"chosen_one_reported_gone",
                       {{"Mic", "mic"}, {"Monitor of A", "a.monitor"}},
                       1,
                       {{"Mic", "mic"}},
                       -1},
        UnreadableCase{"first_entry_chosen",
                       {{"Mic", "mic"}, {"Monitor of A", "a.monitor"}},
                       0,
                       {{"Monitor of A", "a.monitor"}, {"Mic", "mic"}},
                       1},
        UnreadableCase{"nothing_chosen_stays_so",
                       {{"Mic", "mic"}, {"Monitor of A", "a.monitor"}},
                       -1,
                       {{"Mic", "mic"}},
                       -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A list that cannot be read when the program starts (a server stalled from
// the start) leaves the list empty and the default device in use; opening
// the list reads it again once the library can.
class StartUpUnreadable : public MainWindowTest {
  bool listingFailsAtStart() override { return true; }
};

TEST_F(StartUpUnreadable, StartsEmptyOnTheDefaultDeviceAndListsOnceReadable) {
  auto* list = session().widget<QComboBox>(main_window::kDeviceList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(ui().selectedIndex(main_window::kDeviceList), -1);
  click(main_window::kRecordButton);
  EXPECT_EQ(scripted::callsNamed("BASS_RecordInit").back().args[0], -1);
  click(main_window::kRecordButton);
  scripted::failListing(false);
  list->showPopup();
  list->hidePopup();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(2).toStdString(), "Mic C");
  EXPECT_EQ(ui().selectedIndex(main_window::kDeviceList), -1) << "nothing was chosen";
}

class ShutDown : public MainWindowTest {
 protected:
  // Closes the window; afterwards no capture callback may run, the library
  // is closed in order and the take is gone.
  void closeAndCheck() {
    scripted::clearCalls();
    session().close();
    std::vector<std::string> order;
    for (const auto& c : scripted::calls())
      if (c.name == "BASS_RecordFree" || c.name == "BASS_Free") order.push_back(c.name);
    EXPECT_EQ(order, (std::vector<std::string>{"BASS_RecordFree", "BASS_Free"}));
    EXPECT_EQ(scripted::recordHandle(), 0u);
    EXPECT_FALSE(deliver(block(1000)));
    EXPECT_FALSE(scripted::outputOpen());
    EXPECT_EQ(recorder::take::length(), 0u);
    EXPECT_EQ(recorder::take::data(), nullptr);
    RuntimeSession::pump(50);  // nothing posted is left to run into a closed window
  }
};

TEST_F(ShutDown, DuringARecording) {
  click(main_window::kRecordButton);
  deliver(block(17640));
  closeAndCheck();
}

TEST_F(ShutDown, DuringAPause) {
  click(main_window::kRecordButton);
  deliver(block(17640));
  click(main_window::kPauseButton);
  closeAndCheck();
}

TEST_F(ShutDown, WithTheMonitorOnItsStreamGoesToo) {
  click(main_window::kMonitorCheck);
  const DWORD monitor = values::monitorStream;
  click(main_window::kRecordButton);
  deliver(block(17640));
  closeAndCheck();
  EXPECT_FALSE(scripted::streamAlive(monitor));
}

TEST_F(ShutDown, WithACompletedTake) {
  click(main_window::kRecordButton);
  deliver(block(17640));
  click(main_window::kRecordButton);
  closeAndCheck();
}

}  // namespace
}  // namespace sonavell::test
