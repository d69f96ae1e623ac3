// The unpack folder lives where other users can create files, and what is
// found in it is loaded and run: only a folder of our own is used, and a copy
// that is running keeps the library it loaded when another copy unpacks.
#include <gtest/gtest.h>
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

struct FolderCase {
  const char* name;
  std::function<void(const fs::path& folder, const fs::path& elsewhere)> prepare;
  bool needsRoot = false;
};

TEST(LaunchFolderSafety, AFolderThatIsNotOursIsRefused) {
  const FolderCase cases[] = {
      {"a symbolic link to a folder of ours",
       [](const fs::path& folder, const fs::path& elsewhere) {
         fs::create_directory(elsewhere);
         chmod(elsewhere.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, folder);
       }},
      {"a folder anyone may write to",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         chmod(folder.c_str(), 0777);
       }},
      {"a folder its group may write to",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         chmod(folder.c_str(), 0770);
       }},
      {"a plain file", [](const fs::path& folder, const fs::path&) { std::ofstream(folder) << "x"; }},
      {"a folder of another user",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         chmod(folder.c_str(), 0700);
         ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
       },
       true},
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
    Finished run = scratch.launch(craftRuntime(scratch, BuiltPieces::runtimeA()));
    EXPECT_EQ(run.err, "Error: Can't retrieve the temporary directory!\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
    std::error_code ignored;
    EXPECT_FALSE(fs::exists(folder / "krnln.fnr", ignored));
    EXPECT_FALSE(fs::exists(elsewhere / "krnln.fnr", ignored));
  }
}

TEST(LaunchFolderSafety, AMissingTemporaryDirectoryIsReported) {
  Scratch scratch;
  Finished run = scratch.launch(craftRuntime(scratch, BuiltPieces::runtimeA()),
                                {{"TMPDIR", (scratch.root() / "no-such-dir").string()}});
  EXPECT_EQ(run.err, "Error: Can't retrieve the temporary directory!\n");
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
  recipe.data = pack::records({{"notes.txt", bytesOf("new")}, {"krnln.fnr", BuiltPieces::runtimeA()}});
  Finished run = scratch.launch(scratch.craft(withTrailer(buildPayload(recipe))));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readText(target), "untouched");
  EXPECT_FALSE(fs::is_symlink(folder / "notes.txt"));
  EXPECT_EQ(readText(folder / "notes.txt"), "new");
}

// Bounded only so that a copy that never gets there cannot hang the suite.
bool waitFor(const fs::path& path) {
  for (int i = 0; i < 6000; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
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
