// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The unpack folder lives where other users can create files, and what is
// found in it is loaded and run: only a folder of our own is used, a leftover
// that is not ours makes way for a fresh folder instead of blocking every
// start, and a copy that is running keeps the library it loaded when another
// copy unpacks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "support/crafted_program.h"

namespace sonavell::launcher::testing {
namespace {

namespace fs = std::filesystem;

std::string craftRuntime(Scratch& scratch, std::vector<uint8_t> runtime) {
  PayloadRecipe recipe;
  recipe.data = pack::records({{"krnln.fnr", std::move(runtime)}});
  return scratch.craft(withTrailer(buildPayload(recipe)));
}

// The runtime with a further file of its, which must be there while it runs.
std::string craftRuntimeAndNotes(Scratch& scratch) {
  PayloadRecipe recipe;
  recipe.data =
      pack::records({{"notes.txt", bytesOf("notes")}, {"krnln.fnr", BuiltPieces::runtimeA()}});
  return scratch.craft(withTrailer(buildPayload(recipe)));
}

struct FolderCase {
  const char* name;
  std::function<void(const fs::path& folder, const fs::path& elsewhere)> prepare;
  const char* reason;  // as the warning line gives it
  bool needsRoot = false;
};

const std::string kStartedA = "GetNewSock 1000\nentry A version=1 window=launcher fixture image\n";

// The folders under the temporary directory other than the usual one.
std::vector<fs::path> freshFolders(const fs::path& tmp) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(tmp))
    if (e.path().filename().string().starts_with("E_N1A2B-")) found.push_back(e.path());
  return found;
}

// Bounded only so that a copy that never gets there cannot hang the suite.
bool waitFor(const fs::path& path) {
  for (int i = 0; i < 6000; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(LaunchFolderSafety, AFolderThatIsNotOursIsLeftAloneAndAFreshOneUsed) {
  const FolderCase cases[] = {
      {"a symbolic link to a folder of ours",
       [](const fs::path& folder, const fs::path& elsewhere) {
         fs::create_directory(elsewhere);
         chmod(elsewhere.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, folder);
       },
       "a symbolic link"},
      {"a folder anyone may write to",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         chmod(folder.c_str(), 0777);
       },
       "a folder others may write to"},
      {"a folder its group may write to",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         chmod(folder.c_str(), 0770);
       },
       "a folder others may write to"},
      {"a plain file",
       [](const fs::path& folder, const fs::path&) { std::ofstream(folder) << "x"; },
       "not a folder"},
      {"a folder of another user",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         chmod(folder.c_str(), 0700);
         ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
       },
       "a folder of another user", true},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) {
      std::cout << "[ SKIPPED  ] " << c.name << ": giving a folder to another user needs root\n";
      continue;
    }
    Scratch scratch;
    const fs::path folder = scratch.tmp() / "E_N1A2B", elsewhere = scratch.root() / "elsewhere";
    c.prepare(folder, elsewhere);
    const std::string program = craftRuntimeAndNotes(scratch);
    // Every start gets through, not only the first after the leftover appeared.
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      const fs::path hold = scratch.root() / ("hold-" + std::to_string(start));
      fs::create_directory(hold);
      Started running =
          scratch.launchInBackground(program, {{"SONAVELL_TEST_HOLD", hold.string()}});
      const bool entered = waitFor(hold / "entered");
      // While the program runs, its further file is in a folder of its own;
      // the runtime's file is gone once loaded.
      const std::vector<fs::path> fresh = freshFolders(scratch.tmp());
      struct stat st {};
      const bool found = fresh.size() == 1 && lstat(fresh[0].c_str(), &st) == 0;
      std::vector<std::string> inFresh;
      if (found)
        for (const auto& e : fs::directory_iterator(fresh[0]))
          inFresh.push_back(e.path().filename().string());
      std::ofstream(hold / "release") << "go";
      Finished run = running.wait();
      ASSERT_TRUE(entered) << run.err;
      EXPECT_EQ(run.out, kStartedA);
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(run.err.starts_with("Warning: " + folder.string() + ": " + c.reason +
                                      "; unpacked into " + folder.string() + "-"))
          << run.err;
      ASSERT_TRUE(found) << fresh.size() << " fresh folders";
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      EXPECT_EQ(st.st_uid, geteuid());
      EXPECT_EQ(inFresh, std::vector<std::string>{"notes.txt"});
      // Made anew at every start, it goes with the program.
      EXPECT_TRUE(freshFolders(scratch.tmp()).empty());
    }
    std::error_code ignored;
    EXPECT_FALSE(fs::exists(folder / "krnln.fnr", ignored));
    EXPECT_FALSE(fs::exists(elsewhere / "krnln.fnr", ignored));
  }
}

// A window killed from outside, a logout's SIGTERM: the runtime never returns
// to the launcher, and a fresh folder must not be left to pile up.
TEST(LaunchFolderSafety, AFreshFolderIsGoneWhileTheRuntimeRunsHoweverTheProgramEnds) {
  const std::pair<const char*, int> signals[] = {{"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}};
  for (auto [name, signal] : signals) {
    SCOPED_TRACE(name);
    Scratch scratch;
    const fs::path folder = scratch.tmp() / "E_N1A2B";
    fs::create_directory(folder);
    chmod(folder.c_str(), 0777);
    const fs::path hold = scratch.root() / "hold";
    fs::create_directory(hold);
    Started running = scratch.launchInBackground(craftRuntime(scratch, BuiltPieces::runtimeA()),
                                                 {{"SONAVELL_TEST_HOLD", hold.string()}});
    const bool entered = waitFor(hold / "entered");
    const std::vector<fs::path> whileRunning = freshFolders(scratch.tmp());
    kill(running.pid(), signal);
    Finished run = running.wait();
    ASSERT_TRUE(entered) << run.err;
    EXPECT_EQ(run.status, 128 + signal);
    EXPECT_TRUE(run.err.starts_with("Warning: ")) << run.err;
    EXPECT_TRUE(whileRunning.empty()) << whileRunning.size() << " fresh folders";
    EXPECT_TRUE(freshFolders(scratch.tmp()).empty());
  }
}

// Once gone, the fresh folder's name (which the warning gave away) is free for
// another user to take: what they put there is not the program's to remove.
TEST(LaunchFolderSafety, AFreshFolderNameTakenAfterItWentIsLeftAlone) {
  Scratch scratch;
  const fs::path folder = scratch.tmp() / "E_N1A2B";
  fs::create_directory(folder);
  chmod(folder.c_str(), 0777);
  const fs::path hold = scratch.root() / "hold";
  fs::create_directory(hold);
  Started running = scratch.launchInBackground(craftRuntime(scratch, BuiltPieces::runtimeA()),
                                               {{"SONAVELL_TEST_HOLD", hold.string()}});
  const bool entered = waitFor(hold / "entered");
  // The only run of this scratch so far writes its standard error here.
  const std::string warning = readText(scratch.root() / "run-1.err");
  const std::string marker = "; unpacked into ";
  const size_t at = warning.find(marker);
  const fs::path fresh =
      at == std::string::npos
          ? fs::path()
          : fs::path(warning.substr(at + marker.size(),
                                    warning.find('\n', at) - at - marker.size()));
  const bool taken = !fresh.empty() && fs::create_directory(fresh);
  if (taken) std::ofstream(fresh / "theirs.txt") << "theirs";
  std::ofstream(hold / "release") << "go";
  Finished run = running.wait();
  ASSERT_TRUE(entered) << run.err;
  ASSERT_TRUE(taken) << warning;
  EXPECT_EQ(run.out, kStartedA);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readText(fresh / "theirs.txt"), "theirs");
}

TEST(LaunchFolderSafety, AMissingTemporaryDirectoryIsReported) {
  Scratch scratch;
  const fs::path missing = scratch.root() / "no-such-dir";
  Finished run = scratch.launch(craftRuntime(scratch, BuiltPieces::runtimeA()),
                                {{"TMPDIR", missing.string()}});
  EXPECT_TRUE(run.err.starts_with("Error: Can't retrieve the temporary directory! (" +
                                  (missing / "E_N1A2B").string() + ": No such file or directory; "))
      << run.err;
  EXPECT_EQ(run.status, 1);
}

TEST(LaunchFolderSafety, ARecordNamedLikeALinkReplacesTheLinkNotItsTarget) {
  Scratch scratch;
  const fs::path folder = scratch.tmp() / "E_N1A2B", target = scratch.root() / "target.txt";
  fs::create_directory(folder);
  chmod(folder.c_str(), 0700);
  std::ofstream(target) << "untouched";
  fs::create_symlink(target, folder / "notes.txt");
  PayloadRecipe recipe;
  recipe.data =
      pack::records({{"notes.txt", bytesOf("new")}, {"krnln.fnr", BuiltPieces::runtimeA()}});
  Finished run = scratch.launch(scratch.craft(withTrailer(buildPayload(recipe))));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readText(target), "untouched");
  EXPECT_FALSE(fs::is_symlink(folder / "notes.txt"));
  EXPECT_EQ(readText(folder / "notes.txt"), "new");
}

// A newer build started while an older one runs unpacks over the same folder.
// The running copy must go on with the library it loaded, the new copy must
// load its own.
TEST(LaunchFolderSafety, ASecondCopyLeavesTheRunningCopysLibraryIntact) {
  Scratch scratch;
  const fs::path hold = scratch.root() / "hold";
  fs::create_directory(hold);
  Started first = scratch.launchInBackground(craftRuntime(scratch, BuiltPieces::runtimeA()),
                                             {{"SONAVELL_TEST_HOLD", hold.string()}});
  const bool entered = waitFor(hold / "entered");

  Finished second = scratch.launch(craftRuntime(scratch, BuiltPieces::runtimeB()));
  std::ofstream(hold / "release") << "go";
  Finished firstDone = first.wait();

  ASSERT_TRUE(entered) << firstDone.err;
  EXPECT_EQ(second.out, "GetNewSock 1000\nentry B version=1 window=launcher fixture image\n");
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(firstDone.out, "GetNewSock 1000\nentry A version=1 window=launcher fixture image\n");
  EXPECT_EQ(firstDone.err, "");
  EXPECT_EQ(firstDone.status, 0);
  EXPECT_EQ(readBytes(scratch.tmp() / "E_N1A2B" / "krnln.fnr"), BuiltPieces::runtimeB());
}

}  // namespace
}  // namespace sonavell::launcher::testing
