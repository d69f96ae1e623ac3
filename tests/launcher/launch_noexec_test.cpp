// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary directory on a file system mounted noexec, as hardened systems
// mount /tmp: nothing unpacked there may be mapped as code, so the runtime
// must run from memory, its further files still unpacked as usual, and a
// runtime that is wrong must still fail with the usual words. Where memory
// files may not be made executable either (vm.memfd_noexec=2, in a PID
// namespace of the test's own) or not made at all (a sandbox's seccomp
// filter), the runtime loads from the user's runtime or cache folder, or
// the one error line says what to change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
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

// Whether the runtime went to the payload's folder under `folder`.
bool holdsRuntime(const fs::path& folder) {
  const fs::path file = folder / "E_N1A2B" / "krnln.fnr";
  if (!fs::exists(file)) return false;
  const std::string bytes = readText(file);
  const std::vector<uint8_t> want = BuiltPieces::runtimeA();
  return std::vector<uint8_t>(bytes.begin(), bytes.end()) == want;
}

// The wrappers a hardened start runs through, and why one cannot run here.
struct Hardening {
  bool memfdNoexec = false;    // memory files may not be made executable
  bool noMemoryFiles = false;  // memory files may not be made at all
};

std::vector<std::string> wrapperFor(const Hardening& h) {
  std::vector<std::string> w;
  if (h.memfdNoexec)
    w = {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "/bin/sh", "-c",
         "echo 2 > /proc/sys/vm/memfd_noexec && exec \"$@\"", "sh"};
  if (h.noMemoryFiles) w.push_back(NO_MEMORY_FILES);
  if (w.empty()) w = {"/usr/bin/env"};
  return w;
}

std::string hardeningUnavailable(const Hardening& h) {
  Scratch scratch;
  std::vector<std::string> probe = wrapperFor(h);
  probe.push_back("/bin/true");
  const std::string script = [&] {
    std::string line;
    for (const auto& a : probe) line += "'" + a + "' ";
    return line;
  }();
  const int status = std::system((script + ">/dev/null 2>&1").c_str());
  if (status == 0) return "";
  return h.memfdNoexec ? "no PID namespace with vm.memfd_noexec=2 can be made here (unshare)"
                       : "no seccomp filter can be installed here";
}

struct HardenedCase {
  const char* name;
  Hardening hardening;
  // Sets the user's folders: the runtime folder, the cache folder, home.
  std::function<Environment(const fs::path& exec, const fs::path& noexec)> folders;
  // Where the runtime must be found afterwards; empty: in memory, or (on a
  // kernel that maps no noexec memory file as code) the runtime folder.
  std::string loadedFrom;  // "runtime", "cache", "home-cache"
  bool starts = true;
};

Environment userFolders(std::optional<std::string> runtime, std::optional<std::string> cache,
                        std::optional<std::string> home) {
  return {{"XDG_RUNTIME_DIR", runtime}, {"XDG_CACHE_HOME", cache}, {"HOME", home}};
}

void runHardened(const HardenedCase& c) {
  SCOPED_TRACE(c.name);
  ScratchMount disk(4096, ScratchMount::Mode::NoExec);
  ScratchMount otherDisk(4096, ScratchMount::Mode::NoExec);
  ASSERT_TRUE(disk.ok() && otherDisk.ok()) << disk.error() << otherDisk.error();
  Scratch scratch;
  const fs::path exec = scratch.root() / "user";
  for (const char* sub : {"runtime", "cache", "home"}) fs::create_directories(exec / sub);
  fs::permissions(exec / "runtime", fs::perms::owner_all);
  PayloadRecipe recipe;
  recipe.data =
      pack::records({{"notes.txt", bytesOf("notes")}, {"krnln.fnr", BuiltPieces::runtimeA()}});
  const std::string program = scratch.craft(withTrailer(buildPayload(recipe)));
  Environment env = c.folders(exec, otherDisk.path());
  env["TMPDIR"] = disk.path();
  Finished run = scratch.launchThrough(wrapperFor(c.hardening), program, env);

  EXPECT_EQ(readText(fs::path(disk.path()) / "E_N1A2B" / "notes.txt"), "notes")
      << "the further files belong in the temporary folder";
  EXPECT_FALSE(holdsRuntime(disk.path()));
  if (!c.starts) {
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("Error: Failed to load kernel library! (")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("set TMPDIR to a folder that may run programs"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(disk.path() + "/E_N1A2B: may not run programs"), std::string::npos)
        << run.err;
    return;
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kStartedA) << run.err;
  EXPECT_EQ(run.err, "");
  const bool inRuntime = holdsRuntime(exec / "runtime"), inCache = holdsRuntime(exec / "cache"),
             inHome = holdsRuntime(exec / "home" / ".cache");
  const std::string where = c.loadedFrom;
  if (where.empty()) {
    EXPECT_FALSE(inCache || inHome);
  } else {
    EXPECT_EQ(inRuntime, where == "runtime");
    EXPECT_EQ(inCache, where == "cache");
    EXPECT_EQ(inHome, where == "home-cache");
  }
  if (where == "home-cache") {
    EXPECT_EQ(fs::status(exec / "home" / ".cache").permissions() & fs::perms::all,
              fs::perms::owner_all);
  }
}

// On a kernel set to make no executable memory file, the file it makes
// instead is still loaded: it is never run as a program.
TEST(LaunchHardened, MemoryFilesThatMayNotBeExecutedStillStartTheProgram) {
  if (!scratchMountsUnavailable().empty()) GTEST_SKIP() << scratchMountsUnavailable();
  const Hardening noexec{true, false}, both{true, true};
  if (const std::string why = hardeningUnavailable(noexec); !why.empty()) GTEST_SKIP() << why;
  const HardenedCase cases[] = {
      {"vm.memfd_noexec=2", noexec,
       [](const fs::path& exec, const fs::path&) {
         return userFolders((exec / "runtime").string(), (exec / "cache").string(), std::nullopt);
       },
       ""},
      {"vm.memfd_noexec=2 and no memory files at all", both,
       [](const fs::path& exec, const fs::path&) {
         return userFolders((exec / "runtime").string(), (exec / "cache").string(), std::nullopt);
       },
       "runtime"},
  };
  if (!hardeningUnavailable(both).empty()) GTEST_SKIP() << hardeningUnavailable(both);
  for (const HardenedCase& c : cases) runHardened(c);
}

// Where no memory file may be made, the runtime goes to the first of the
// user's folders that is safely theirs and may run code.
TEST(LaunchHardened, WithoutMemoryFilesAFolderOfTheUsersThatMayRunCodeServes) {
  if (!scratchMountsUnavailable().empty()) GTEST_SKIP() << scratchMountsUnavailable();
  const Hardening sandbox{false, true};
  if (const std::string why = hardeningUnavailable(sandbox); !why.empty()) GTEST_SKIP() << why;
  const HardenedCase cases[] = {
      {"the runtime folder", sandbox,
       [](const fs::path& exec, const fs::path&) {
         return userFolders((exec / "runtime").string(), (exec / "cache").string(), std::nullopt);
       },
       "runtime"},
      {"no runtime folder: the cache folder", sandbox,
       [](const fs::path& exec, const fs::path&) {
         return userFolders(std::nullopt, (exec / "cache").string(), std::nullopt);
       },
       "cache"},
      {"a runtime folder others may write to is passed over", sandbox,
       [](const fs::path& exec, const fs::path&) {
         fs::create_directory(exec / "runtime" / "E_N1A2B");
         fs::permissions(exec / "runtime" / "E_N1A2B", fs::perms::all);
         return userFolders((exec / "runtime").string(), (exec / "cache").string(), std::nullopt);
       },
       "cache"},
      {"a runtime folder on a noexec mount is passed over", sandbox,
       [](const fs::path& exec, const fs::path& noexec) {
         return userFolders(noexec.string(), (exec / "cache").string(), std::nullopt);
       },
       "cache"},
      {"relative paths are no folders: home's cache, made", sandbox,
       [](const fs::path& exec, const fs::path&) {
         return userFolders("relative/runtime", "", (exec / "home").string());
       },
       "home-cache"},
      {"none may run: the error says what to change", sandbox,
       [](const fs::path&, const fs::path& noexec) {
         fs::create_directory(noexec / "cache");
         return userFolders(noexec.string(), (noexec / "cache").string(), std::nullopt);
       },
       "", false},
  };
  for (const HardenedCase& c : cases) runHardened(c);
}

}  // namespace
}  // namespace sonavell::launcher::testing
