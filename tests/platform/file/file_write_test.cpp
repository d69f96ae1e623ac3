// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file writes: the file holds exactly the new bytes afterwards, or, on
// any failure, exactly what it held before, with no temporary left behind.
#include "platform/file_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "tests/platform/file/scratch_mounts.h"

namespace fs = std::filesystem;
using sonavell::platform::writeFileReplacing;
using sonavell::testing::ScratchMount;
using sonavell::testing::scratchMountsUnavailable;

namespace {

// Runs writeFileReplacing against real files and judges it by what the disk shows afterwards:
// content through readAll, permission bits through modeOf, and folder listings through namesIn,
// where a leftover temporary would appear as an extra name. The success cases put down an old file
// where they need one, write a pattern with another seed and expect exactly that pattern. The
// refusal cases snapshot the state before the call and expect the same state after it. The fixture
// owns the scratch folder and the umask, and each table-driven test clears what the case before
// left.
std::vector<std::byte> pattern(size_t size, unsigned seed) {
  std::vector<std::byte> bytes(size);
  // 7 shares no factor with 256, so all byte values come up before the pattern repeats. Two
  // different seeds below 256 give bytes that differ at every index: index 0 is 1 for seed 1 and 2
  // for seed 2.
  for (size_t i = 0; i < size; ++i) bytes[i] = std::byte((i * 7 + seed) & 0xff);
  return bytes;
}

// Follows links. nullopt means there is no regular file to read (nothing there, a folder, a
// dangling or looping link), which keeps those apart from an empty file, whose result is an empty
// vector.
std::optional<std::vector<std::byte>> readAll(const fs::path& path) {
  std::error_code unreadable;  // a link loop, say
  if (!fs::is_regular_file(path, unreadable)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) bytes[i] = std::byte(chars[i]);
  return bytes;
}

// The stream is a temporary, so the file is flushed and closed before the chmod. The mode is set
// explicitly because a newly created file gets its bits through the umask, which could never yield
// 0751.
void put(const fs::path& path, const std::vector<std::byte>& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ::chmod(path.c_str(), mode);
}

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky. A
// path that cannot be read gives 0, from the zeroed struct.
mode_t modeOf(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Sorted because a directory iterator promises no order, and callers compare whole listings for
// equality.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class FileWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // New files are expected to be 0644, which is 0666 less 022. Fixing the umask keeps that true
    // whatever the calling shell has set. It belongs to the whole process, so TearDown puts it
    // back.
    oldUmask_ = ::umask(022);
    // The process id keeps test processes running side by side apart. The removal below clears a
    // folder left by an earlier process that had the same id.
    folder_ = fs::temp_directory_path() / ("sonavell-write-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    ::umask(oldUmask_);
    fs::remove_all(folder_);
  }
  fs::path folder_;
  mode_t oldUmask_ = 0;
};

struct Replacement {
  const char* name;
  std::optional<size_t> existingSize;  // nullopt: no file there before
  mode_t existingMode;
  size_t newSize;
  mode_t expectedMode;
};

TEST_F(FileWrite, TargetHoldsExactlyTheNewBytesAndKeepsItsMode) {
  const Replacement cases[] = {
      {"new file gets the usual mode for new files", std::nullopt, 0, 5000, 0644},
      {"longer file is cut to the new length", 100000, 0644, 44, 0644},
      {"shorter file grows to the new length", 10, 0644, 70000, 0644},
      {"private file stays private", 300, 0600, 300, 0600},
      {"unusual mode is kept", 300, 0751, 20, 0751},
      {"empty content empties the file", 300, 0644, 0, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = folder_ / "Record.wav";
    // The cases share one folder, so without this the case for a new file could find an old one
    // there. Removing a file that does not exist is no error.
    fs::remove(target);
    if (c.existingSize) put(target, pattern(*c.existingSize, 1), c.existingMode);
    const auto bytes = pattern(c.newSize, 2);

    std::string error;
    ASSERT_TRUE(writeFileReplacing(target, bytes, &error)) << error;
    EXPECT_EQ(readAll(target), bytes);
    EXPECT_EQ(modeOf(target), c.expectedMode);
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"Record.wav"}) << "a temporary was left";
  }
}

// A save through a symbolic link replaces the file the link leads to, beside
// that file, and leaves every link as it was. "@" in a link stands for the
// test's folder, for links by absolute path.
struct ThroughLinks {
  const char* name;
  std::vector<std::pair<const char*, const char*>> links;  // in links/: name, what it points to
  std::optional<mode_t> existingMode;                      // of takes/real.wav; nullopt: none there
  const char* written;                                     // under takes/
  mode_t expectedMode;
};

TEST_F(FileWrite, ALinkIsSavedThroughToItsFileAndStaysALink) {
  const ThroughLinks cases[] = {
      {"absolute link to a file", {{"Record.wav", "@/takes/real.wav"}}, 0640, "real.wav", 0640},
      {"relative link to a file", {{"Record.wav", "../takes/real.wav"}}, 0600, "real.wav", 0600},
      {"chain of links",
       {{"Record.wav", "hop.wav"},
        {"hop.wav", "@/links/hop2.wav"},
        {"hop2.wav", "../takes/real.wav"}},
       0751,
       "real.wav",
       0751},
      {"dangling link creates the file it names",
       {{"Record.wav", "../takes/new.wav"}},
       std::nullopt,
       "new.wav",
       0644},
      {"chain ending in a dangling link",
       {{"Record.wav", "@/links/hop.wav"}, {"hop.wav", "../takes/new.wav"}},
       std::nullopt,
       "new.wav",
       0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    const fs::path links = folder_ / "links", takes = folder_ / "takes";
    fs::create_directories(links);
    fs::create_directories(takes);
    std::vector<std::string> linkNames;
    for (const auto& [name, to] : c.links) {
      std::string text = to;
      // Only the "@" is cut and the slash after it stays, so "@/takes/real.wav" becomes the test
      // folder's path followed by "/takes/real.wav".
      if (text.front() == '@') text = folder_.string() + text.substr(1);
      fs::create_symlink(text, links / name);
      linkNames.push_back(name);
    }
    // namesIn returns its names sorted, so the expected list has to be in the same order.
    std::sort(linkNames.begin(), linkNames.end());
    // The old file has 3000 bytes and the new content 700, so a write that left the old tail in
    // place would fail the comparison.
    if (c.existingMode) put(takes / "real.wav", pattern(3000, 1), *c.existingMode);
    const auto bytes = pattern(700, 5);

    std::string error;
    ASSERT_TRUE(writeFileReplacing(links / "Record.wav", bytes, &error)) << error;
    for (const auto& [name, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(links / name)) << name << " was replaced";
      // Only relative links are compared by their text. An absolute one was stored with the
      // folder's path in place of "@", so it would not equal the table's entry; for it, the checks
      // are that it is still a link and that reading through Record.wav gives the new bytes.
      if (fs::is_symlink(links / name) && to[0] != '@') {
        EXPECT_EQ(fs::read_symlink(links / name), to);
      }
    }
    EXPECT_EQ(readAll(takes / c.written), bytes);
    EXPECT_EQ(readAll(links / "Record.wav"), bytes);
    EXPECT_EQ(modeOf(takes / c.written), c.expectedMode);
    EXPECT_EQ(namesIn(links), linkNames) << "a temporary was left beside the link";
    EXPECT_EQ(namesIn(takes), std::vector<std::string>{c.written})
        << "a temporary was left beside the file";
  }
}

TEST_F(FileWrite, RelativeNameIsWrittenInTheWorkingFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  const auto bytes = pattern(123, 3);
  const bool written = writeFileReplacing("take.wav", bytes);
  // Restored before the assertion, which returns from the test on failure and would leave the
  // process working in a folder that TearDown deletes.
  fs::current_path(before);
  ASSERT_TRUE(written);
  EXPECT_EQ(readAll(folder_ / "take.wav"), bytes);
}

// A failed write reports why and leaves the folder exactly as it was.
struct Refusal {
  const char* name;
  // Prepares the case and returns the target and the folder it lies in, or
  // sets `skip` when this machine cannot make the case.
  std::function<std::pair<fs::path, fs::path>(const fs::path& scratch, std::string& skip)> prepare;
};

TEST_F(FileWrite, FailureLeavesTheOldFileAndNoTemporary) {
  // Declared outside the loop because the prepare lambdas capture it by reference, and the file
  // system must stay mounted until the checks after the write are done.
  std::optional<ScratchMount> mount;
  const Refusal cases[] = {
      {"folder does not exist",
       [](const fs::path& scratch, std::string&) {
         return std::pair{scratch / "missing" / "Record.wav", scratch};
       }},
      {"target is a folder",
       [](const fs::path& scratch, std::string&) {
         fs::create_directory(scratch / "Record.wav");
         return std::pair{scratch / "Record.wav", scratch};
       }},
      {"name ends in a slash",
       [](const fs::path& scratch, std::string&) {
         return std::pair{fs::path(scratch.string() + "/"), scratch};
       }},
      {"empty name",
       [](const fs::path& scratch, std::string&) {
         return std::pair{fs::path(), scratch};
       }},
      {"link that leads back to itself",
       [](const fs::path& scratch, std::string&) {
         fs::create_symlink("hop.wav", scratch / "Record.wav");
         fs::create_symlink("Record.wav", scratch / "hop.wav");
         return std::pair{scratch / "Record.wav", scratch};
       }},
      {"link to a folder",
       [](const fs::path& scratch, std::string&) {
         fs::create_directory(scratch / "takes");
         fs::create_symlink("takes", scratch / "Record.wav");
         return std::pair{scratch / "Record.wav", scratch};
       }},
      {"link to a file in a folder that does not exist",
       [](const fs::path& scratch, std::string&) {
         fs::create_symlink("missing/Record.wav", scratch / "Record.wav");
         return std::pair{scratch / "Record.wav", scratch};
       }},
      {"read-only file system",
       [&mount](const fs::path&, std::string& skip) {
         // Mounted writable at first so that the old file can be put in; it turns read-only just
         // before the write under test.
         mount.emplace(64, ScratchMount::Mode::Writable);
         const fs::path folder = mount->path();
         put(folder / "Record.wav", pattern(2000, 9), 0644);
         if (!mount->ok() || !mount->makeReadOnly()) skip = mount->error();
         return std::pair{folder / "Record.wav", folder};
       }},
      // The link's own folder is writable; the file it leads to is not.
      {"link to a file on a read-only file system",
       [&mount](const fs::path& scratch, std::string& skip) {
         mount.emplace(64, ScratchMount::Mode::Writable);
         put(fs::path(mount->path()) / "Record.wav", pattern(2000, 9), 0644);
         if (!mount->ok() || !mount->makeReadOnly()) skip = mount->error();
         fs::create_symlink(fs::path(mount->path()) / "Record.wav", scratch / "Record.wav");
         return std::pair{scratch / "Record.wav", scratch};
       }},
      {"dangling link into a read-only file system",
       [&mount](const fs::path& scratch, std::string& skip) {
         // Read-only from the start, since nothing has to be put in it: the link names a file that
         // is not there.
         mount.emplace(64, ScratchMount::Mode::ReadOnly);
         if (!mount->ok()) skip = mount->error();
         fs::create_symlink(fs::path(mount->path()) / "new.wav", scratch / "Record.wav");
         return std::pair{scratch / "Record.wav", scratch};
       }},
      {"disk full",
       [&mount](const fs::path&, std::string& skip) {
         mount.emplace(64, ScratchMount::Mode::Writable);
         const fs::path folder = mount->path();
         put(folder / "Record.wav", pattern(2000, 9), 0644);
         if (!mount->ok() || !mount->fill()) skip = mount->error();
         return std::pair{folder / "Record.wav", folder};
       }},
  };
  const auto bytes = pattern(200000, 4);  // larger than the scratch disks
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An engaged mount is taken below to mean that this case uses one. Without the reset, a case
    // that needs none would be checked against the mount of the case before it.
    mount.reset();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::string skip;
    const auto [target, folder] = c.prepare(folder_, skip);
    if (!skip.empty() || (mount && !scratchMountsUnavailable().empty())) {
      // Printed by hand because GTEST_SKIP would return from the test body and drop the cases that
      // follow.
      std::cout << "[ SKIPPED  ] " << c.name << ": "
                << (skip.empty() ? scratchMountsUnavailable() : skip) << "\n";
      continue;
    }
    const auto namesBefore = namesIn(folder);
    const auto contentBefore = readAll(target);
    const bool linkBefore = fs::is_symlink(target);
    // For the link cases the returned folder is the one that holds the link, so a temporary left
    // beside the file on the mount would show only in this second listing.
    const auto mountNamesBefore =
        mount && mount->ok() ? namesIn(mount->path()) : std::vector<std::string>{};

    std::string error;
    EXPECT_FALSE(writeFileReplacing(target, bytes, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(namesIn(folder), namesBefore);
    EXPECT_EQ(readAll(target), contentBefore);
    // The listing alone would not notice a link replaced by a file, since the name Record.wav
    // stays the same.
    EXPECT_EQ(fs::is_symlink(target), linkBefore);
    if (mount && mount->ok()) {
      EXPECT_EQ(namesIn(mount->path()), mountNamesBefore);
    }
  }
}

}  // namespace
