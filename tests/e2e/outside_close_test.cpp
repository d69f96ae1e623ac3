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

namespace sonavell::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Client-area centres of the record button and the help label.
constexpr int kRecordX = 104, kRecordY = 295;
constexpr int kHelpX = 270, kHelpY = 251;
// Generous: these bound how long the test waits, not what it judges.
constexpr auto kDeadline = 30s;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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

class WindowGone : public ::testing::TestWithParam<GoneCase> {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER"))
      GTEST_SKIP() << "needs the test services: eval \"$(tools/services.sh start DIR)\"";
    std::string pattern = (fs::temp_directory_path() / "sonavell-e2e.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    fs::create_directories(scratch_ / "home");
    fs::create_directories(scratch_ / "tmp");
    user_ = std::make_unique<DesktopUser>();
  }

  void TearDown() override {
    program_.reset();
    user_.reset();
    if (scratch_.empty()) return;
    if (HasFailure())
      std::cerr << "kept for inspection: " << scratch_ << "\n";
    else
      fs::remove_all(scratch_);
  }

  fs::path scratch_;
  std::unique_ptr<DesktopUser> user_;
  std::unique_ptr<ChildProcess> program_;
};

TEST_P(WindowGone, DuringATakeTheProgramEndsAndItsCaptureStreamWithIt) {
  ChildOptions options;
  options.setEnv = {{"QT_QPA_PLATFORM", "xcb"},
                    {"HOME", (scratch_ / "home").string()},
                    {"TMPDIR", (scratch_ / "tmp").string()}};
  options.stderrFile = (scratch_ / "sonavell.err").string();
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{SONAVELL_PROGRAM}, options);
  const pid_t pid = program_->pid();
  const auto window = user_->findWindow("^Sonavell$", kDeadline, 568, 360);
  ASSERT_TRUE(window) << "no main window; stderr: " << readText(scratch_ / "sonavell.err");
  user_->click(*window, kRecordX, kRecordY);
  ASSERT_TRUE(waitUntil([&] { return capturing(pid); }))
      << "the take never opened a capture stream";
  if (GetParam().helpOpen) {
    user_->click(*window, kHelpX, kHelpY);
    ASSERT_TRUE(user_->findWindow("^如何录制电脑声音", kDeadline))
        << "the help window did not open";
  }

  GetParam().makeGone(*user_, *window);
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
