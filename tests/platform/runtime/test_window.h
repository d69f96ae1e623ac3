// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A small window with one or more controls of every kind, and records of the
// events its handlers saw.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/layout.h"
#include "platform/runtime.h"
#include "tests/support/runtime_session.h"

namespace sonavell::test {

struct Seen {
  std::vector<std::string> events;  // "created", "click 按钮A", "tick 时钟A", ...
  std::vector<std::chrono::steady_clock::time_point> ticksAt;  // of 时钟A, in order
  struct Release {
    int x, y, modifiers;
  };
  std::vector<Release> releases;
  bool checkedAtClick = false;
};
Seen& seen();

// The layout's controls; the save dialog opens in `folder`.
std::vector<layout::Control> testControls(const char* folder);
layout::Window testWindow(std::span<const layout::Control> controls);
std::span<const layout::Binding> testBindings();

// A session on the test window, its save dialog opening in a fresh temporary folder.
class TestWindow {
 public:
  TestWindow();
  ~TestWindow();
  RuntimeSession& s() { return *session_; }
  Runtime& rt() { return session_->runtime(); }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::vector<layout::Control> controls_;
  layout::Window window_;
  AppImage image_;
  std::optional<RuntimeSession> session_;
};

}  // namespace sonavell::test
