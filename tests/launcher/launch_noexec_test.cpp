// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary directory on a file system mounted noexec, as hardened systems
// mount /tmp: nothing unpacked there may be mapped as code, so the runtime
// must run from memory, its further files still unpacked as usual, and a
// runtime that is wrong must still fail with the usual words.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "support/crafted_program.h"
#include "tests/platform/file/scratch_mounts.h"

namespace sonavell::launcher::testing {
namespace {

namespace fs = std::filesystem;
using sonavell::testing::ScratchMount;
using sonavell::testing::scratchMountsUnavailable;

const std::string kStartedA = "GetNewSock 1000\nentry A version=1 window=launcher fixture image\n";

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every folder under `tmp` named after the payload's folder, the usual one and fresh ones.
std::vector<fs::path> unpackFolders(const fs::path& tmp) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(tmp))
    if (e.path().filename().string().starts_with("E_N1A2B")) found.push_back(e.path());
  std::sort(found.begin(), found.end());
  return found;
}

bool hasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t state = text.rfind(')');
  return state == std::string::npos || text.compare(state, 3, ") Z") == 0;
}

// Gives up as soon as the program has ended without getting there; bounded
// only so that a copy that hangs cannot hang the suite.
bool waitFor(const fs::path& path, pid_t pid) {
  for (int i = 0; i < 6000 && !hasEnded(pid); ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(path);
}

// The lines of the process's memory map that show a file named `name`.
std::vector<std::string> mappingsOf(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);)
    if (line.find(name) != std::string::npos) found.push_back(line);
  return found;
}

struct NoExecCase {
  const char* name;
  std::function<void(const fs::path& usual)> prepare;
  bool fresh;  // a fresh folder stands in for the usual one
};

TEST(LaunchNoExec, TheRuntimeRunsFromMemoryAndItsFurtherFilesAreUnpacked) {
  if (!scratchMountsUnavailable().empty()) GTEST_SKIP() << scratchMountsUnavailable();
  const NoExecCase cases[] = {
      {"the usual folder", [](const fs::path&) {}, false},
      {"a fresh folder beside one others may write to",
       [](const fs::path& usual) {
         fs::create_directory(usual);
         fs::permissions(usual, fs::perms::all);
       },
       true},
  };
  for (const NoExecCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchMount disk(4096, ScratchMount::Mode::NoExec);
    ASSERT_TRUE(disk.ok()) << disk.error();
    Scratch scratch;
    const fs::path usual = fs::path(disk.path()) / "E_N1A2B";
    c.prepare(usual);
    PayloadRecipe recipe;
    recipe.data =
        pack::records({{"notes.txt", bytesOf("notes")}, {"krnln.fnr", BuiltPieces::runtimeA()}});
    const std::string program = scratch.craft(withTrailer(buildPayload(recipe)));
    const fs::path hold = scratch.root() / "hold";
    fs::create_directory(hold);
    Started running = scratch.launchInBackground(
        program, {{"TMPDIR", disk.path()}, {"SONAVELL_TEST_HOLD", hold.string()}});
    const bool entered = waitFor(hold / "entered", running.pid());

    // While it runs: its code mapped from memory, its further file on disk.
    const std::vector<std::string> code = mappingsOf(running.pid(), "memfd:krnln.fnr");
    const bool executable = std::any_of(code.begin(), code.end(), [](const std::string& line) {
      return line.find(" r-xp ") != std::string::npos;
    });
    const std::vector<fs::path> folders = unpackFolders(disk.path());
    const fs::path folder = folders.empty() ? fs::path() : folders.back();
    const std::vector<std::string> inFolder =
        folder.empty() ? std::vector<std::string>{} : entriesOf(folder);
    const std::string notes = folder.empty() ? "" : readText(folder / "notes.txt");
    std::ofstream(hold / "release") << "go";
    Finished run = running.wait();

    ASSERT_TRUE(entered) << run.err;
    EXPECT_EQ(run.out, kStartedA);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(executable) << code.size() << " mappings of the runtime in memory";
    EXPECT_EQ(inFolder, std::vector<std::string>{"notes.txt"}) << folder;
    EXPECT_EQ(notes, "notes");
    if (c.fresh) {
      EXPECT_NE(folder, usual);
      EXPECT_TRUE(run.err.starts_with("Warning: " + usual.string() +
                                      ": a folder others may write to; unpacked into "))
          << run.err;
      EXPECT_EQ(unpackFolders(disk.path()), std::vector<fs::path>{usual}) << "fresh one left";
    } else {
      EXPECT_EQ(folder, usual);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(entriesOf(usual), std::vector<std::string>{"notes.txt"});
    }
  }
}

// Running from memory changes where the runtime loads from, not what a wrong
// one is told.
TEST(LaunchNoExec, AWrongRuntimeFailsWithTheUsualMessage) {
  if (!scratchMountsUnavailable().empty()) GTEST_SKIP() << scratchMountsUnavailable();
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {bytesOf("not a library at all"), "Error: Failed to load kernel library! ("},
      {BuiltPieces::noExportRuntime(), "Error: The kernel library is invalid! ("},
      {BuiltPieces::nullRuntime(), "Error: The interface of kernel library is invalid! ("},
  };
  for (const auto& [runtime, line] : cases) {
    SCOPED_TRACE(line);
    ScratchMount disk(4096, ScratchMount::Mode::NoExec);
    ASSERT_TRUE(disk.ok()) << disk.error();
    Scratch scratch;
    PayloadRecipe recipe;
    recipe.data = pack::records({{"krnln.fnr", runtime}});
    Finished run =
        scratch.launch(scratch.craft(withTrailer(buildPayload(recipe))), {{"TMPDIR", disk.path()}});
    EXPECT_TRUE(run.err.starts_with(line)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.status, 1);
  }
}

}  // namespace
}  // namespace sonavell::launcher::testing
