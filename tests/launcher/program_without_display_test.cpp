// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, packed and direct, started where the toolkit can open no
// window: one line that says so and status 1, never the toolkit's abort.
#include <gtest/gtest.h>

#include <string>

#include "support/crafted_program.h"

namespace sonavell::launcher::testing {
namespace {

struct DisplayCase {
  const char* name;
  Environment environment;
  std::string line;  // "%R" stands for the scratch folder
};

TEST(ProgramWithoutDisplay, SaysSoInOneLineAndExitsWithStatus1) {
  Scratch scratch;
  const std::string runtimeDir = scratch.root().string();
  const Environment none = {{"DISPLAY", std::nullopt},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"QT_QPA_PLATFORM", std::nullopt},
                            {"XDG_RUNTIME_DIR", runtimeDir}};
  auto with = [&](Environment changes) {
    Environment e = none;
    for (auto& [name, value] : changes) e[name] = value;
    return e;
  };
  const DisplayCase cases[] = {
      {"nothing set", none, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
      {"a DISPLAY no server answers", with({{"DISPLAY", ":65000"}}),
       "no display: could not connect to display :65000\n"},
      {"a WAYLAND_DISPLAY without its compositor", with({{"WAYLAND_DISPLAY", "nowhere-0"}}),
       "no display: DISPLAY is not set and no Wayland compositor listens at " + runtimeDir +
           "/nowhere-0\n"},
      {"xcb asked for without DISPLAY", with({{"QT_QPA_PLATFORM", "xcb"}}),
       "no display: QT_QPA_PLATFORM is xcb and DISPLAY is not set\n"},
  };
  const char* programs[] = {SONAVELL_PROGRAM, SONAVELL_DIRECT};
  for (const char* program : programs) {
    for (const DisplayCase& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.name);
      Finished run = scratch.launch(program, c.environment);
      EXPECT_EQ(run.err, c.line);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.status, 1);
    }
  }
}

}  // namespace
}  // namespace sonavell::launcher::testing
