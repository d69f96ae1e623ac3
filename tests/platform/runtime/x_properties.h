// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A window's properties as another X client (a window manager, a taskbar)
// reads them from the server. Kept apart from Qt: Xlib's macros clash with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sonavell::test {

class XProperties {
 public:
  XProperties();  // the display named by DISPLAY
  ~XProperties();
  XProperties(const XProperties&) = delete;
  XProperties& operator=(const XProperties&) = delete;
  bool ok() const { return display_ != nullptr; }

  // Whether the window has the property at all.
  bool has(unsigned long window, const char* property);
  // The names of the atoms a property of type ATOM holds; empty when unset.
  std::vector<std::string> atomNames(unsigned long window, const char* property);

 private:
  void* display_;
};

}  // namespace sonavell::test
