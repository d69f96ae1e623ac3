// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// However the main window goes away during a take (its close button, another
// client destroying it, the window killed with its display connection), the
// real program ends and its capture stream leaves the sound server: nothing
// goes on recording unseen. Launched through its payload under a real X
// display and sound server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/child_process.h"
#include "tests/e2e/desktop_user.h"
#include "tests/e2e/program_at_display.h"

namespace sonavell::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: these bound how long the test waits, not what it judges.
constexpr auto kDeadline = 30s;

// Whether the sound server holds a capture stream of process `pid`.
bool capturing(pid_t pid) {
  const std::string outputs = runCommand({"pactl", "list", "source-outputs"});
  return outputs.find("application.process.id = \"" + std::to_string(pid) + "\"") !=
         std::string::npos;
}

bool waitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

struct GoneCase {
  const char* name;
  std::function<void(DesktopUser&, WindowId)> makeGone;
  bool helpOpen = false;  // the modal help window is open over the main window
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

void xdotool(const char* command, WindowId w) {
  runCommand({"xdotool", command, std::to_string(w)});
}

const GoneCase kCases[] = {
    {"ClosedByItsCloseButton", [](DesktopUser& user, WindowId w) { user.requestClose(w); }},
    {"DestroyedByAnotherClient", [](DesktopUser&, WindowId w) { xdotool("windowclose", w); }},
    {"KilledWithItsDisplayConnection", [](DesktopUser&, WindowId w) { xdotool("windowkill", w); }},
    {"DestroyedUnderTheHelpWindow", [](DesktopUser&, WindowId w) { xdotool("windowclose", w); },
     true},
};

class WindowGone : public ProgramAtTheDisplay, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(WindowGone, DuringATakeTheProgramEndsAndItsCaptureStreamWithIt) {
  ASSERT_NO_FATAL_FAILURE(launch());
  const pid_t pid = program_->pid();
  click(at::kRecordButton);
  ASSERT_TRUE(waitUntil([&] { return capturing(pid); }))
      << "the take never opened a capture stream";
  if (GetParam().helpOpen) {
    click(at::kHelpLink);
    ASSERT_TRUE(user_->findWindow("^如何录制电脑声音", kDeadline))
        << "the help window did not open";
  }

  GetParam().makeGone(*user_, window_);
  const auto status = program_->waitFor(kDeadline);
  ASSERT_TRUE(status) << "the program went on running without its window";
  EXPECT_LT(*status, 128) << "ended by a signal, not by itself; stderr: "
                          << readText(scratch_ / "sonavell.err");
  // The server notices a client gone as soon as it reads from its socket.
  EXPECT_TRUE(waitUntil([&] { return !capturing(pid); })) << "its capture stream outlived it";
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowGone, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonavell::e2e
