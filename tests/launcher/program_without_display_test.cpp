// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, packed and direct, started where the toolkit can open no
// window: one line that says so and status 1, never the toolkit's abort.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "sonavell/version.h"
#include "support/crafted_program.h"

namespace sonavell::launcher::testing {
namespace {

struct DisplayCase {
  const char* name;
  Environment environment;
  std::string line;  // "%R" stands for the scratch folder
};

// The socket file a compositor that died leaves behind: nobody listens.
void leaveDeadSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

TEST(ProgramWithoutDisplay, SaysSoInOneLineAndExitsWithStatus1) {
  Scratch scratch;
  const std::string runtimeDir = scratch.root().string();
  leaveDeadSocket(runtimeDir + "/wayland-dead");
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
      {"a WAYLAND_DISPLAY whose compositor died", with({{"WAYLAND_DISPLAY", "wayland-dead"}}),
       "no display: DISPLAY is not set and no Wayland compositor listens at " + runtimeDir +
           "/wayland-dead\n"},
      // The toolkit tries both, and both fail: their reasons, on the one line.
      {"a dead WAYLAND_DISPLAY and a DISPLAY no server answers",
       with({{"WAYLAND_DISPLAY", "wayland-dead"}, {"DISPLAY", ":65000"}}),
       "no display: Failed to create wl_display (Connection refused); could not connect to "
       "display :65000\n"},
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

// Asked of a packaged program on a build machine or in a terminal without a
// desktop: answered on standard output before anything is unpacked.
TEST(ProgramWithoutDisplay, AnswersHelpAndVersionWithoutUnpackingAnything) {
  Scratch scratch;
  const std::string versionLine = "sonavell " SONAVELL_VERSION "\n";
  struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    bool help;  // else the version
  };
  const OptionCase cases[] = {
      {"--help", {"--help"}, true},
      {"--version", {"--version"}, false},
      {"--help after other arguments", {"take.wav", "--help"}, true},
      {"--help wins over --version", {"--version", "--help"}, true},
  };
  const char* programs[] = {SONAVELL_PROGRAM, SONAVELL_DIRECT};
  for (const char* program : programs) {
    for (const OptionCase& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.name);
      std::vector<std::string> argv = {program};
      argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
      const std::string tmp = (scratch.root() / "unused-tmp").string();
      Finished run = start(argv,
                           {{"DISPLAY", std::nullopt},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"QT_QPA_PLATFORM", std::nullopt},
                            {"TMPDIR", tmp}},
                           (scratch.root() / "options").string())
                         .wait();
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      if (c.help) {
        EXPECT_TRUE(run.out.starts_with("Usage: sonavell [--help | --version]\n")) << run.out;
        EXPECT_NE(run.out.find("\n  --help "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\n  --version "), std::string::npos) << run.out;
      } else {
        EXPECT_TRUE(run.out.starts_with(versionLine)) << run.out;
        EXPECT_NE(run.out.find("GPL-3.0-or-later"), std::string::npos) << run.out;
      }
      EXPECT_FALSE(std::filesystem::exists(tmp)) << "something was unpacked";
    }
  }
}

TEST(ProgramWithoutDisplay, IgnoresOtherArgumentsAsBefore) {
  Scratch scratch;
  Finished run = start({SONAVELL_PROGRAM, "--helpme", "-h", "version"},
                       {{"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"QT_QPA_PLATFORM", std::nullopt},
                        {"TMPDIR", scratch.tmp().string()}},
                       (scratch.root() / "other").string())
                     .wait();
  EXPECT_EQ(run.err, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
}

std::set<std::string> optionsIn(const std::string& text, const std::string& linePrefix) {
  std::set<std::string> options;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(linePrefix)) options.insert(line.substr(linePrefix.size()));
  return options;
}

// The options a user reads of in the man page are the ones the program answers.
TEST(ProgramWithoutDisplay, TheManPageListsTheOptionsTheHelpGives) {
  const std::string page = readText(MAN_PAGE_SOURCE);
  const size_t from = page.find("\n.SH OPTIONS\n");
  ASSERT_NE(from, std::string::npos) << "no OPTIONS section";
  const size_t to = page.find("\n.SH ", from + 1);
  std::set<std::string> documented;
  for (const std::string& option : optionsIn(page.substr(from, to - from), ".B \\-\\-"))
    documented.insert("--" + option);

  Scratch scratch;
  Finished help = start(std::vector<std::string>{SONAVELL_PROGRAM, "--help"}, {},
                        (scratch.root() / "help").string())
                      .wait();
  std::set<std::string> answered;
  for (const std::string& rest : optionsIn(help.out, "  --"))
    answered.insert("--" + rest.substr(0, rest.find(' ')));
  EXPECT_FALSE(answered.empty()) << help.out;
  EXPECT_EQ(documented, answered);
}

// Output that cannot be written must not pass for an answer given.
TEST(ProgramWithoutDisplay, AnAnswerThatCannotBeWrittenFails) {
  Scratch scratch;
  Finished run = start({"/bin/sh", "-c", "exec \"$0\" --version >/dev/full", SONAVELL_PROGRAM},
                       {{"DISPLAY", std::nullopt}, {"TMPDIR", scratch.tmp().string()}},
                       (scratch.root() / "full").string())
                     .wait();
  EXPECT_EQ(run.err, "Error: standard output: No space left on device\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace sonavell::launcher::testing
