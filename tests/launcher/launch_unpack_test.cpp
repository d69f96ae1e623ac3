// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Successful starts: where the files go, which record is the runtime, and
// what the runtime is handed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>

#include "support/crafted_program.h"

namespace sonavell::launcher::testing {
namespace {

namespace fs = std::filesystem;

// The whole standard output of a good start with runtime A: GetNewSock prints the number it was
// handed, then the entry prints what it read from the image. Tests compare it in full, so a second
// load or a stray message would fail them too.
const std::string kStartedA = "GetNewSock 1000\nentry A version=1 window=launcher fixture image\n";

// Leaving folderName empty makes the recipe's default number 0x1A2B name the folder, which is
// where the E_N1A2B in these tests comes from. Signatures, key and sizes keep their well-formed
// defaults.
std::string craftWith(Scratch& scratch, const std::vector<pack::File>& files,
                      std::string folderName = "") {
  PayloadRecipe recipe;
  recipe.folderName = std::move(folderName);
  recipe.data = pack::records(files);
  return scratch.craft(withTrailer(buildPayload(recipe)));
}

// Directory iteration has no fixed order, so the names are sorted bytewise, which puts capitals
// first: KRNLN.FNR comes before krnln.fne, and expected lists must be written that way. Hidden
// names are listed too, so a leftover temporary shows up; a missing folder throws.
std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LaunchStarts, RuntimeGetsInterface1000AndTheProgramsImage) {
  Scratch scratch;
  Finished run = scratch.launch(craftWith(scratch, {{"krnln.fnr", BuiltPieces::runtimeA()}}));
  EXPECT_EQ(run.out, kStartedA);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0) << "whatever the runtime entry returns";

  const fs::path folder = scratch.tmp() / "E_N1A2B";
  struct stat st;
  // lstat does not follow links, so a link to a directory would fail the S_ISDIR check. The mask
  // further down keeps the setuid, setgid and sticky bits, so the mode must be exactly 0700.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(readBytes(folder / "krnln.fnr"), BuiltPieces::runtimeA());
  EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"krnln.fnr"}) << "no temporary left";
}

TEST(LaunchStarts, FolderIsNamedByTheStoredNameOrElseTheNumber) {
  const std::pair<const char*, const char*> cases[] = {{"", "E_N1A2B"}, {"rt", "rt"}};
  for (auto [stored, folder] : cases) {
    Scratch scratch;
    Finished run =
        scratch.launch(craftWith(scratch, {{"krnln.fnr", BuiltPieces::runtimeA()}}, stored));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(entriesOf(scratch.tmp()), std::vector<std::string>{folder});
  }
}

TEST(LaunchStarts, TemporaryDirectoryComesFromTmpdirElseTmp) {
  Scratch scratch;
  // The fallback runs below unpack into the real /tmp, which other processes share, so the process
  // id and a random number keep this folder from meeting someone else's.
  const std::string folder =
      "launcher-test-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device()());
  const auto program = craftWith(scratch, {{"krnln.fnr", BuiltPieces::runtimeA()}}, folder);

  // With a trailing slash the folder still goes right under it.
  Finished slash = scratch.launch(program, {{"TMPDIR", scratch.tmp().string() + "/"}});
  EXPECT_EQ(slash.out, kStartedA) << slash.err;
  EXPECT_EQ(entriesOf(scratch.tmp()), std::vector<std::string>{folder});

  // Both entries count as no TMPDIR. Because the key is present in the map, launch does not fill
  // in the scratch directory for it.
  const std::optional<std::string> unsetOrEmpty[] = {std::nullopt, ""};
  for (const auto& tmpdir : unsetOrEmpty) {
    Finished fallback = scratch.launch(program, {{"TMPDIR", tmpdir}});
    EXPECT_EQ(fallback.out, kStartedA) << fallback.err;
    const fs::path inTmp = fs::path("/tmp") / folder;
    EXPECT_TRUE(fs::exists(inTmp / "krnln.fnr"));
    std::error_code ignored;
    // Removing the folder in each round makes the second fallback unpack afresh instead of finding
    // the first one's files.
    fs::remove_all(inTmp, ignored);
  }
}

TEST(LaunchStarts, EveryRecordIsWrittenAndTheLastRuntimeNameIsLoadedAsSpelt) {
  struct Case {
    const char* name;
    std::vector<pack::File> files;
    std::vector<std::string> written;
  };
  const auto library = BuiltPieces::runtimeA();
  // Stored under the earlier of two runtime names, this text would break the start if that record
  // were loaded, so kStartedA shows the later one was chosen. The third case has the library first
  // and shows that other names after it do not displace it.
  const auto text = bytesOf("no library, loading it would fail");
  const Case cases[] = {
      {"krnln.fne then KRNLN.FNR",
       {{"krnln.fne", text}, {"notes.txt", bytesOf("n")}, {"KRNLN.FNR", library}},
       {"KRNLN.FNR", "krnln.fne", "notes.txt"}},
      {"KRNLN.FNR then krnln.fne",
       {{"KRNLN.FNR", text}, {"krnln.fne", library}},
       {"KRNLN.FNR", "krnln.fne"}},
      {"runtime first, others after",
       {{"krnln.fnr", library}, {"qt.conf", bytesOf("[Paths]\n")}, {"empty", {}}},
       {"empty", "krnln.fnr", "qt.conf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    Finished run = scratch.launch(craftWith(scratch, c.files));
    EXPECT_EQ(run.out, kStartedA);
    EXPECT_EQ(run.err, "");
    const fs::path folder = scratch.tmp() / "E_N1A2B";
    EXPECT_EQ(entriesOf(folder), c.written);
    for (const pack::File& f : c.files) EXPECT_EQ(readBytes(folder / f.name), f.content) << f.name;
  }
}

TEST(LaunchStarts, OtherRecordsAreWrittenEvenWithoutARuntime) {
  Scratch scratch;
  // The start fails for lack of a runtime, yet both files are on disk, so writing does not wait
  // for a runtime to be found.
  Finished run = scratch.launch(
      craftWith(scratch, {{"a.dat", bytesOf("first")}, {"b.dat", bytesOf("second")}}));
  EXPECT_EQ(run.err, "Error: Not found the kernel library!\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readText(scratch.tmp() / "E_N1A2B" / "a.dat"), "first");
  EXPECT_EQ(readText(scratch.tmp() / "E_N1A2B" / "b.dat"), "second");
}

TEST(LaunchStarts, StreamShorterThanTheUnpackedSizeCountsWhatItGave) {
  Scratch scratch;
  PayloadRecipe recipe;
  recipe.data =
      pack::records({{"notes.txt", bytesOf("kept")}, {"krnln.fnr", BuiltPieces::runtimeA()}});
  // The header promises 5000 bytes more than the stream yields. The runtime is the last record, so
  // its loading intact shows that the walk goes by the real end of the data and not by the
  // promised one.
  recipe.unpackedSize = static_cast<int32_t>(recipe.data.size() + 5000);
  Finished run = scratch.launch(scratch.craft(withTrailer(buildPayload(recipe))));
  EXPECT_EQ(run.out, kStartedA);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(entriesOf(scratch.tmp() / "E_N1A2B"),
            (std::vector<std::string>{"krnln.fnr", "notes.txt"}));
}

TEST(LaunchStarts, AnEarlierRunsFolderIsUsedAgainAndItsFilesReplaced) {
  Scratch scratch;
  const fs::path folder = scratch.tmp() / "E_N1A2B";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                              fs::perms::group_exec | fs::perms::others_exec);
  std::ofstream(folder / "krnln.fnr") << "stale";
  std::ofstream(folder / "keep.me") << "left alone";
  Finished run = scratch.launch(craftWith(scratch, {{"krnln.fnr", BuiltPieces::runtimeA()}}));
  EXPECT_EQ(run.out, kStartedA) << run.err;
  EXPECT_EQ(readBytes(folder / "krnln.fnr"), BuiltPieces::runtimeA());
  EXPECT_EQ(readText(folder / "keep.me"), "left alone");
}

// A later start finds its files from the first one: those intact are not
// written again (the same file stays, not a copy renamed over it); anything
// else in their place is replaced.
TEST(LaunchStarts, ALaterStartWritesOnlyWhatIsNotAlreadyInPlace) {
  // spoil runs between two starts and gets the unpacked file and a free path outside the temporary
  // directory. keptAsIs says whether the second start must leave that same inode in place.
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& elsewhere)> spoil;
    bool keptAsIs;
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"left intact", [](const fs::path&, const fs::path&) {}, true},
      {"the same size, one byte changed",
       [](const fs::path& file, const fs::path&) {
         // Opening for both reading and writing does not truncate, so only the byte at offset 100
         // is written while size and inode stay the same; a check of the size alone would miss it.
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(100);
         f.put('\x5A');
       },
       false},
      {"cut short",
       [](const fs::path& file, const fs::path&) {
         fs::resize_file(file, fs::file_size(file) - 1);
       },
       false},
      {"a link to an intact copy",
       [](const fs::path& file, const fs::path& elsewhere) {
         fs::rename(file, elsewhere);
         fs::create_symlink(elsewhere, file);
       },
       false},
      {"an intact copy of another user",
       [](const fs::path& file, const fs::path&) {
         ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GTEST_SKIP would leave the whole test, so the case is reported by hand and the loop goes on.
    if (c.needsRoot && geteuid() != 0) {
      std::cout << "[ SKIPPED  ] " << c.name << ": giving a file to another user needs root\n";
      continue;
    }
    Scratch scratch;
    const auto program = craftWith(scratch, {{"krnln.fnr", BuiltPieces::runtimeA()}});
    ASSERT_EQ(scratch.launch(program).status, 0);
    const fs::path file = scratch.tmp() / "E_N1A2B" / "krnln.fnr";
    c.spoil(file, scratch.root() / "elsewhere");
    // Taken after spoil, so it holds the inode of whatever now bears the name, in the link case
    // that of the link itself.
    struct stat before;
    ASSERT_EQ(lstat(file.c_str(), &before), 0);

    Finished later = scratch.launch(program);
    EXPECT_EQ(later.out, kStartedA) << later.err;
    struct stat after;
    ASSERT_EQ(lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.keptAsIs);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_uid, geteuid());
    EXPECT_EQ(readBytes(file), BuiltPieces::runtimeA());
  }
}

// A file that cannot be put in place is skipped and the walk goes on.
TEST(LaunchStarts, AFileThatCannotBeWrittenIsSkipped) {
  Scratch scratch;
  const fs::path folder = scratch.tmp() / "E_N1A2B";
  // Two different failures come before the runtime: a file cannot be renamed over a directory, and
  // 300 characters exceed the 255 bytes common Linux file systems allow for one name. The runtime
  // and after.dat follow them, so both arriving proves the walk survived each.
  fs::create_directories(folder / "busy.dat");
  std::ofstream(folder / "busy.dat" / "inside") << "x";
  fs::permissions(folder, fs::perms::owner_all);
  const std::string tooLongForOneName(300, 'n');
  Finished run =
      scratch.launch(craftWith(scratch, {{"busy.dat", bytesOf("cannot replace a folder")},
                                         {tooLongForOneName, bytesOf("x")},
                                         {"krnln.fnr", BuiltPieces::runtimeA()},
                                         {"after.dat", bytesOf("after")}}));
  EXPECT_EQ(run.out, kStartedA);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::is_directory(folder / "busy.dat"));
  EXPECT_EQ(readText(folder / "after.dat"), "after");
  EXPECT_EQ(entriesOf(folder), (std::vector<std::string>{"after.dat", "busy.dat", "krnln.fnr"}))
      << "no temporary left";
}

}  // namespace
}  // namespace sonavell::launcher::testing
