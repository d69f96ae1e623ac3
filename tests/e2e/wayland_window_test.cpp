// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a Wayland compositor, as most desktops run it now:
// launched through its payload under a private headless Weston
// (tools/services.sh start DIR weston). The client's own protocol trace
// (WAYLAND_DEBUG) shows what the compositor was asked to show: a toplevel
// window titled "Sonavell", configured, with a buffer that holds the whole
// main window attached to its surface.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/child_process.h"

namespace sonavell::e2e {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the trace shows of the main window so far.
struct Shown {
  bool titled = false;      // a toplevel titled "Sonavell"
  bool configured = false;  // its first configure acknowledged, after the title
  bool drawn = false;       // then a buffer of at least the window's 568 x 360 attached
};

Shown shownIn(const std::string& trace) {
  Shown s;
  std::istringstream lines(trace);
  bool bigBuffer = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("-> xdg_toplevel@") != std::string::npos &&
        line.find(".set_title(\"Sonavell\")") != std::string::npos)
      s.titled = true;
    if (s.titled && line.find("-> xdg_surface@") != std::string::npos &&
        line.find(".ack_configure(") != std::string::npos)
      s.configured = true;
    // "-> wl_shm_pool@N.create_buffer(new id wl_buffer@B, offset, width, height, stride, format)"
    const auto created = line.find(".create_buffer(new id wl_buffer@");
    int width = 0, height = 0;
    if (s.configured && created != std::string::npos &&
        std::sscanf(line.c_str() + created, ".create_buffer(new id wl_buffer@%*u, %*d, %d, %d,",
                    &width, &height) == 2 &&
        width >= 568 && height >= 360)
      bigBuffer = true;
    if (bigBuffer && line.find("-> wl_surface@") != std::string::npos &&
        line.find(".attach(wl_buffer@") != std::string::npos)
      s.drawn = true;
  }
  return s;
}

TEST(ProgramOnWayland, ShowsItsWindowAndEndsWhenAskedToTerminate) {
  if (!std::getenv("WAYLAND_DISPLAY"))
    GTEST_SKIP() << "needs a compositor: eval \"$(tools/services.sh start DIR weston)\"";
  std::string pattern = (fs::temp_directory_path() / "sonavell-wayland.XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path scratch = pattern;
  fs::create_directories(scratch / "home");
  fs::create_directories(scratch / "tmp");
  const fs::path trace = scratch / "sonavell.err";

  ChildOptions options;
  options.setEnv = {{"QT_QPA_PLATFORM", "wayland"},
                    {"WAYLAND_DEBUG", "1"},
                    {"HOME", (scratch / "home").string()},
                    {"TMPDIR", (scratch / "tmp").string()}};
  options.stderrFile = trace.string();
  ChildProcess program({SONAVELL_PROGRAM}, options);

  // Bounded only so that a program that never shows a window cannot hang the suite.
  Shown shown;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(shown = shownIn(readText(trace))).drawn && program.running() &&
         std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(shown.titled) << "no toplevel titled Sonavell";
  EXPECT_TRUE(shown.configured) << "the compositor's configure was never acknowledged";
  EXPECT_TRUE(shown.drawn) << "no buffer holding the whole window was attached";

  program.signal(SIGTERM);
  EXPECT_EQ(program.waitFor(std::chrono::seconds(20)), std::optional<int>(128 + SIGTERM));
  if (HasFailure()) {
    std::cerr << "kept for inspection: " << scratch << "\n";
  } else {
    fs::remove_all(scratch);
  }
}

}  // namespace
}  // namespace sonavell::e2e
