// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A take with little memory, on the real program at a real display and
// sound server: in a memory cgroup of its own with no swap, whose limit
// leaves room for some seconds of 48 kHz float, and under an address-space
// limit. The take stops by itself, the program says why in its own message
// box, and the take is then heard and saved under the same limit, with no
// copy of it made on the way. The kernel must not have killed anything in
// the cgroup, and the saved file, read back with libsndfile, holds
// everything recorded.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/desktop_user.h"
#include "tests/e2e/program_at_display.h"
#include "tests/e2e/wav_fields.h"

namespace sonavell::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint64_t kMiB = uint64_t{1} << 20;
// What the take keeps free when it stops for memory (recorder/take_buffer.h).
constexpr uint64_t kTakeKeepsFree = 16 * kMiB;
// Room for the take beyond that: about 40 s of 48 kHz float stereo, so a
// copy of the take would stand out beside what the dialogs take.
constexpr uint64_t kTakeRoom = 16 * kMiB;

bool writeText(const fs::path& p, const std::string& text) {
  std::ofstream out(p);
  out << text;
  out.close();
  return bool(out);
}

uint64_t readNumber(const fs::path& p) { return std::strtoull(readText(p).c_str(), nullptr, 10); }

// A field of a "key value" file (memory.oom_control) or of /proc/PID/status
// ("VmHWM:   1234 kB", in kB).
uint64_t fieldOf(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

// A child of this process's own memory cgroup (v1), removed at the end,
// once nothing runs in it.
class MemoryCgroup {
 public:
  MemoryCgroup() {
    if (geteuid() != 0) {
      why_ = "making a memory cgroup needs root";
      return;
    }
    const fs::path mount = "/sys/fs/cgroup/memory";
    if (!fs::exists(mount / "memory.limit_in_bytes")) {
      why_ = "no cgroup v1 memory controller mounted at " + mount.string();
      return;
    }
    std::string own;
    std::istringstream lines(readText("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);)
      if (line.find(":memory:") != std::string::npos) own = line.substr(line.rfind(':') + 1);
    fs::path parent = mount / fs::path(own).relative_path();
    if (!fs::exists(parent)) parent = mount;
    path_ = parent / ("sonavell-e2e-" + std::to_string(getpid()));
    std::error_code error;
    if (!fs::create_directory(path_, error)) {
      why_ = "cannot make " + path_.string() + ": " + error.message();
      path_.clear();
    } else if (!fs::exists(path_ / "memory.memsw.limit_in_bytes")) {
      why_ = "the kernel does not account swap in memory cgroups (no memsw)";
    }
  }
  ~MemoryCgroup() {
    if (!path_.empty() && ::rmdir(path_.c_str()) != 0)
      std::cerr << "could not remove " << path_ << "\n";
  }

  const std::string& unavailable() const { return why_; }
  const fs::path& path() const { return path_; }
  uint64_t usage() const { return readNumber(path_ / "memory.usage_in_bytes"); }
  // Memory and memory with swap alike, so swap cannot stretch it; the
  // kernel wants the memory limit never above the other one.
  bool limit(uint64_t bytes) {
    const bool lowering = bytes < readNumber(path_ / "memory.limit_in_bytes");
    const std::string text = std::to_string(bytes);
    if (lowering)
      return writeText(path_ / "memory.limit_in_bytes", text) &&
             writeText(path_ / "memory.memsw.limit_in_bytes", text);
    return writeText(path_ / "memory.memsw.limit_in_bytes", text) &&
           writeText(path_ / "memory.limit_in_bytes", text);
  }
  uint64_t oomKills() const { return fieldOf(readText(path_ / "memory.oom_control"), "oom_kill "); }

 private:
  fs::path path_;
  std::string why_;
};

// What a take that stopped by itself left: the saved file's take and the
// times around it.
struct KeptTake {
  uint64_t bytes = 0;
  double seconds = 0;           // of audio in the saved file
  double recordedSeconds = 0;   // from the record click to the message box
  uint64_t residentGrowth = 0;  // of the program's resident memory during preview and save
};

class TakeWithLittleMemory : public ProgramAtTheDisplay {
 protected:
  // In the cgroup whose procs file is given, from its first instruction, so
  // everything it takes is charged there.
  void launchIn(const std::string& procs) {
    launch({"sh", "-c", "echo $$ > \"$1\" && exec \"$0\"", SONAVELL_PROGRAM, procs});
  }

  // The program's resident memory at its peak since the last reset, and now.
  uint64_t residentPeak() {
    return fieldOf(readText("/proc/" + std::to_string(program_->pid()) + "/status"), "VmHWM:") *
           1024;
  }
  void resetResidentPeak() {
    writeText("/proc/" + std::to_string(program_->pid()) + "/clear_refs", "5");
  }

  // Records 48000 Hz float until the take stops by itself and a message box
  // says so, hears a few seconds of it and saves it, ends the program and
  // reads the file back. `why` tells what became of a program that never
  // showed the box.
  KeptTake recordUntilStoppedHearAndSave(const std::function<std::string()>& why) {
    KeptTake kept;
    click(at::kRecordButton);
    const auto recorded = Clock::now();
    // Far longer than the room lasts: a take that never stops fails here.
    const WindowId box = awaitWindow("系统提示", std::chrono::seconds(150));
    kept.recordedSeconds = std::chrono::duration<double>(Clock::now() - recorded).count();
    if (box == 0) {
      ADD_FAILURE() << "no message box; the program "
                    << (program_->running() ? "still runs" : "has ended") << "; " << why()
                    << "; stderr: " << readText(scratch_ / "sonavell.err");
      return kept;
    }
    const std::string told = readAndClose(box);
    EXPECT_NE(told.find("内存不足，录音已停止。已录制的内容可以试听和保存。"), std::string::npos)
        << told;

    // Heard and saved under the same limit: neither copies the take.
    resetResidentPeak();
    const uint64_t residentBefore = residentPeak();
    click(at::kPreviewButton);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    click(at::kPreviewButton);
    click(at::kSaveButton);
    const WindowId dialog = awaitWindow("", std::chrono::seconds(30));
    if (dialog == 0) {
      ADD_FAILURE() << "no save dialog";
      return kept;
    }
    user_->key("ctrl+a");
    user_->type("kept");
    user_->key("Return");
    EXPECT_TRUE(user_->awaitHidden(dialog, std::chrono::seconds(20)));
    const WindowId saved = awaitWindow("系统提示", std::chrono::seconds(30));
    if (saved == 0) {
      ADD_FAILURE() << "no message box after the save";
      return kept;
    }
    const std::string savedText = readAndClose(saved);
    EXPECT_NE(savedText.find("录音文件保存成功 , "), std::string::npos) << savedText;
    kept.residentGrowth = residentPeak() - residentBefore;

    user_->requestClose(window_);
    EXPECT_EQ(program_->waitFor(std::chrono::seconds(30)), std::optional<int>(0))
        << "stderr: " << readText(scratch_ / "sonavell.err");

    const fs::path file = scratch_ / "home" / "Desktop" / "kept.wav";
    if (!fs::exists(file)) {
      ADD_FAILURE() << "nothing saved";
      return kept;
    }
    const DecodedWav wav = decodeWav(file.string());
    EXPECT_TRUE(wav.error.empty()) << wav.error;
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(wav.sampleRate, 48000);
    EXPECT_EQ(wav.channels, 2);
    kept.bytes = fs::file_size(file) - 44;
    EXPECT_EQ(uint64_t(wav.frames) * 8, kept.bytes);
    kept.seconds = double(wav.frames) / 48000;
    std::cout << "take " << kept.seconds << " s (" << kept.bytes / kMiB << " MiB) of "
              << kept.recordedSeconds << " s recorded until the box; preview and save grew the "
              << "resident memory by " << kept.residentGrowth / kMiB << " MiB\n";
    // Everything recorded is kept: no longer than the time to the box,
    // shorter by no more than a capture's start on a busy machine; and
    // the preview and the save made no copy of it.
    EXPECT_LE(kept.seconds, kept.recordedSeconds + 0.5);
    EXPECT_GE(kept.seconds, kept.recordedSeconds - 3.0);
    EXPECT_LT(kept.residentGrowth, kept.bytes) << "preview or save made a copy of the take";
    return kept;
  }

  void pickFloat48k() {
    pick(at::kDeviceList, "Monitor");
    pick(at::kRateList, "48000");
    pick(at::kFormatList, "32");
  }
};

class TakeInAMemoryCgroup : public TakeWithLittleMemory {
 protected:
  void SetUp() override {
    cgroup_ = std::make_unique<MemoryCgroup>();
    if (!cgroup_->unavailable().empty()) GTEST_SKIP() << cgroup_->unavailable();
    TakeWithLittleMemory::SetUp();
  }
  void TearDown() override {
    TakeWithLittleMemory::TearDown();
    cgroup_.reset();  // only once nothing runs in it
  }

  std::unique_ptr<MemoryCgroup> cgroup_;
};

TEST_F(TakeInAMemoryCgroup, TheTakeStopsBeforeMemoryRunsOutSaysSoAndIsHeardAndSaved) {
  ASSERT_TRUE(cgroup_->limit(1024 * kMiB));
  ASSERT_NO_FATAL_FAILURE(launchIn((cgroup_->path() / "cgroup.procs").string()));
  pickFloat48k();
  // The limit is what the program holds with its window open, the room the
  // take keeps free and the room for some seconds of take.
  std::this_thread::sleep_for(milliseconds(500));
  const uint64_t started = cgroup_->usage();
  ASSERT_TRUE(cgroup_->limit(started + kTakeKeepsFree + kTakeRoom));
  std::cout << "the program holds " << started / kMiB << " MiB; limit "
            << (started + kTakeKeepsFree + kTakeRoom) / kMiB << " MiB\n";
  const KeptTake kept = recordUntilStoppedHearAndSave(
      [&] { return "OOM kills in the cgroup: " + std::to_string(cgroup_->oomKills()); });
  EXPECT_EQ(cgroup_->oomKills(), 0u) << "the kernel killed in the cgroup";
  // It used the room it had, short of it by no more than the growth of the
  // rest of the program, and past it by no more than the few pages of file
  // cache the kernel may take back from what the program held at the start
  // (counted as room, as it is).
  EXPECT_GT(double(kept.bytes), double(kTakeRoom) / 3);
  EXPECT_LE(double(kept.bytes), double(kTakeRoom + kMiB));
}

// An address-space limit (ulimit -v, set on the running program as prlimit
// does) ends the take for lack of memory too, told as such, with the
// reservation as large as the limit leaves room for, less what the rest of
// the program keeps.
TEST_F(TakeWithLittleMemory, AnAddressSpaceLimitStopsTheTakeAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(launch());
  pickFloat48k();
  std::this_thread::sleep_for(milliseconds(500));
  const uint64_t mapped =
      fieldOf(readText("/proc/" + std::to_string(program_->pid()) + "/status"), "VmSize:") * 1024;
  // What a capture and a take need beyond the window: the capture's own
  // threads, their stacks and their allocator's arena (some 80 MiB of
  // address space here), then the reservation of what is left less up to
  // 32 MiB.
  constexpr uint64_t kLeft = 112 * kMiB;
  const std::string limit = std::to_string(mapped + kLeft);
  ASSERT_NO_THROW(runCommand(
      {"prlimit", "--pid", std::to_string(program_->pid()), "--as=" + limit + ":" + limit}));
  const KeptTake kept = recordUntilStoppedHearAndSave([] { return std::string("no cgroup"); });
  // What the capture left less what the preview and the save dialog need
  // to start their threads; no more than the limit allowed.
  EXPECT_GT(double(kept.bytes), 8.0 * kMiB);
  EXPECT_LE(double(kept.bytes), double(kLeft - 32 * kMiB));
}

}  // namespace
}  // namespace sonavell::e2e
