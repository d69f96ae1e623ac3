// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The user at the X display: finds windows, moves the mouse and clicks, types
// and presses keys through the X test extension (xdotool), reads the
// clipboard (xclip), photographs a window and asks it to close, as a window
// manager's close button does.
#pragma once

#include <QImage>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace sonavell::e2e {

using WindowId = unsigned long;

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class DesktopUser {
 public:
  // Opens the display named by DISPLAY; throws if there is none.
  DesktopUser();
  ~DesktopUser();
  DesktopUser(const DesktopUser&) = delete;
  DesktopUser& operator=(const DesktopUser&) = delete;

  // The first visible window whose title matches the pattern (a regular
  // expression) and, when given, whose size is width × height; waits up to the limit.
  std::optional<WindowId> findWindow(const std::string& titlePattern,
                                     std::chrono::milliseconds limit, int width = 0,
                                     int height = 0);
  Geometry geometry(WindowId w);
  // Waits until the window is no longer shown; false if it still is at the limit.
  bool awaitHidden(WindowId w, std::chrono::milliseconds limit);
  std::string title(WindowId w);

  // A left click at (x, y) of the window's client area.
  void click(WindowId w, int x, int y);
  void type(const std::string& text);
  void key(const std::string& keys);  // xdotool key names: "Return", "ctrl+a"
  void focus(WindowId w);
  std::string clipboard();
  QImage grab(WindowId w);
  void requestClose(WindowId w);

 private:
  void* display_ = nullptr;
};

}  // namespace sonavell::e2e
