// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real program at a real display, as the end-to-end suites drive it:
// launched through its payload with a home and a temporary folder of its
// own (kept for inspection when a case fails), its main window found, and
// the user's hands on it: clicks on the controls by their role, picks in the
// lists, the program's dialogs and message boxes awaited and read.
//
// Threading: the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/desktop_user.h"

namespace sonavell::e2e {

// A point of the main window's client area.
struct Point {
  int x, y;
};

// The centres of the main window's controls, by their role (their places
// are app/windows/main_window.cpp's).
namespace at {
inline constexpr Point kDeviceList{316, 164}, kRateList{220, 212}, kFormatList{476, 212};
inline constexpr Point kBarsRadio{480, 253};
inline constexpr Point kHelpLink{270, 251};  // on the link's text, left of the label's centre
inline constexpr Point kRecordButton{104, 295}, kPauseButton{224, 295}, kPreviewButton{344, 295},
    kSaveButton{464, 295};
}  // namespace at

std::string readText(const std::filesystem::path& p);

class ProgramAtTheDisplay : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program (or `argv`, a command that ends by running it) with
  // the scratch folder's home and TMPDIR, and finds its main window.
  void launch(const std::vector<std::string>& argv = {});

  void click(Point p);

  // The program's visible windows other than the main window (its dialogs,
  // message boxes and open lists), those whose name matches `name` if given.
  std::vector<WindowId> otherWindows(const std::string& name = "");
  // Waits until the count of the program's other windows is as given; false at the limit.
  bool awaitOtherWindows(size_t count);
  // Opens a list, picks the entry that starts with the keys, closes it:
  // keys go to the list only once it is open, and the next step waits until it is shut.
  void pick(Point list, const std::string& keys);
  // A window of the program's other than the main one, titled `title` (any
  // title but the main window's when empty): a dialog or a message box; 0
  // when none came within the limit or the program ended.
  WindowId awaitWindow(const std::string& title, std::chrono::milliseconds limit);
  // The text of a message box, read through the clipboard, and the box
  // closed; photographed into `shot` first when one is named.
  std::string readAndClose(WindowId box, const std::filesystem::path& shot = {});

  std::filesystem::path scratch_;
  std::unique_ptr<DesktopUser> user_;
  std::unique_ptr<ChildProcess> program_;
  WindowId window_ = 0;
};

}  // namespace sonavell::e2e
