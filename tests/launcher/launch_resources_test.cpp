// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Failures that come from the machine rather than the payload: an executable
// its user may run but not read, too little memory for the unpacked data, and
// a temporary directory that is full.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/crafted_program.h"
#include "tests/platform/file/scratch_mounts.h"

namespace sonavell::launcher::testing {
namespace {

std::string craftGood(Scratch& scratch, int32_t unpackedSize = 0) {
  PayloadRecipe recipe;
  recipe.data = pack::records({{"krnln.fnr", BuiltPieces::runtimeA()}});
  if (unpackedSize) recipe.unpackedSize = unpackedSize;
  return scratch.craft(withTrailer(buildPayload(recipe)));
}

TEST(LaunchResources, AnExecutableThatCannotBeReadIsReported) {
  Scratch scratch;
  const std::string program = craftGood(scratch);
  Finished run;
  if (geteuid() == 0) {
    // Root reads any file: run it as another user who may only execute it.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to drop root";
    chmod(scratch.root().c_str(), 0711);
    chmod(program.c_str(), 0711);
    run = scratch.launchThrough(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, program);
  } else {
    chmod(program.c_str(), 0111);
    run = scratch.launch(program);
  }
  EXPECT_EQ(run.err, "Error: Can't open file! (" + program + ": Permission denied)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
}

TEST(LaunchResources, AnUnpackedSizeBeyondTheMemoryAllowedIsReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
  Scratch scratch;
  const std::string program = craftGood(scratch, 0x7FFFFFFF);
  Finished run =
      scratch.launchThrough({"/bin/sh", "-c", "ulimit -v 400000 && exec \"$0\""}, program);
  EXPECT_EQ(run.err, "Error: Insufficient memory! (unpacked data of 2147483647 bytes)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
}

TEST(LaunchResources, AFullTemporaryDirectoryIsReportedWithItsCause) {
  if (!sonavell::testing::scratchMountsUnavailable().empty())
    GTEST_SKIP() << sonavell::testing::scratchMountsUnavailable();
  sonavell::testing::ScratchMount disk(64, sonavell::testing::ScratchMount::Mode::Writable);
  ASSERT_TRUE(disk.ok()) << disk.error();
  ASSERT_TRUE(disk.fill());
  Scratch scratch;
  Finished run = scratch.launch(craftGood(scratch), {{"TMPDIR", disk.path()}});
  EXPECT_EQ(run.err, "Error: Failed to load kernel library! (" + disk.path() +
                         "/E_N1A2B/krnln.fnr: No space left on device)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
}

// What an earlier start unpacked intact is not written again, so the program
// still starts from a temporary directory that has since filled up.
TEST(LaunchResources, AFullTemporaryDirectoryWithTheFilesInPlaceStillStarts) {
  if (!sonavell::testing::scratchMountsUnavailable().empty())
    GTEST_SKIP() << sonavell::testing::scratchMountsUnavailable();
  sonavell::testing::ScratchMount disk(1024, sonavell::testing::ScratchMount::Mode::Writable);
  ASSERT_TRUE(disk.ok()) << disk.error();
  Scratch scratch;
  const std::string program = craftGood(scratch);
  Finished first = scratch.launch(program, {{"TMPDIR", disk.path()}});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(disk.fill());
  Finished later = scratch.launch(program, {{"TMPDIR", disk.path()}});
  EXPECT_EQ(later.out, "GetNewSock 1000\nentry A version=1 window=launcher fixture image\n");
  EXPECT_EQ(later.err, "");
  EXPECT_EQ(later.status, 0);
}

// The usual folder holds an older or altered runtime and the disk is full:
// it is never what runs. Removing it makes the room for the payload's.
TEST(LaunchResources, AStaleRuntimeOnAFullDiskIsReplaced) {
  if (!sonavell::testing::scratchMountsUnavailable().empty())
    GTEST_SKIP() << sonavell::testing::scratchMountsUnavailable();
  sonavell::testing::ScratchMount disk(1024, sonavell::testing::ScratchMount::Mode::Writable);
  ASSERT_TRUE(disk.ok()) << disk.error();
  Scratch scratch;
  PayloadRecipe older;
  older.data = pack::records({{"krnln.fnr", BuiltPieces::runtimeB()}});
  ASSERT_EQ(
      scratch.launch(scratch.craft(withTrailer(buildPayload(older))), {{"TMPDIR", disk.path()}})
          .status,
      0);
  ASSERT_TRUE(disk.fill());
  Finished run = scratch.launch(craftGood(scratch), {{"TMPDIR", disk.path()}});
  EXPECT_EQ(run.out, "GetNewSock 1000\nentry A version=1 window=launcher fixture image\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readBytes(std::filesystem::path(disk.path()) / "E_N1A2B" / "krnln.fnr"),
            BuiltPieces::runtimeA());
}

// Where it cannot even be removed, the start fails with the reason rather
// than run it.
TEST(LaunchResources, AStaleRuntimeThatCannotBeReplacedIsNeverRun) {
  if (!sonavell::testing::scratchMountsUnavailable().empty())
    GTEST_SKIP() << sonavell::testing::scratchMountsUnavailable();
  sonavell::testing::ScratchMount disk(1024, sonavell::testing::ScratchMount::Mode::Writable);
  ASSERT_TRUE(disk.ok()) << disk.error();
  Scratch scratch;
  PayloadRecipe older;
  older.data = pack::records({{"krnln.fnr", BuiltPieces::runtimeB()}});
  ASSERT_EQ(
      scratch.launch(scratch.craft(withTrailer(buildPayload(older))), {{"TMPDIR", disk.path()}})
          .status,
      0);
  ASSERT_TRUE(disk.makeReadOnly()) << disk.error();
  Finished run = scratch.launch(craftGood(scratch), {{"TMPDIR", disk.path()}});
  EXPECT_EQ(run.err, "Error: Failed to load kernel library! (" + disk.path() +
                         "/E_N1A2B/krnln.fnr: Read-only file system)\n");
  EXPECT_EQ(run.out, "") << "the stale runtime ran";
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace sonavell::launcher::testing
