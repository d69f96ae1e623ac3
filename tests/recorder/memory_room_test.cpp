// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The room a take may still grow into, read from made-up kernel files: a
// memory cgroup of v1 (with its memory-and-swap limit) or v2, nested levels,
// "max" and v1's "unlimited", the system's available memory, strict
// overcommit, the address-space limit, and files that make no sense.
#include "recorder/memory_room.h"

#include <gtest/gtest.h>

#include "recorder/take_buffer.h"
#include "tests/recorder/made_up_memory.h"

namespace sonavell::recorder {
namespace {

using test::kMiB;
using test::MadeUpMemory;

// Checks how far a take may grow by comparing the bytes the reader reports with figures worked out
// by hand. Each row of the two parameterised tables becomes one test: its files go into a fresh
// MadeUpMemory, MemoryRoom opens that tree, and the result is compared with the row. The other
// tests rewrite files under a room that is already open, or call takeShareOf and the memory_text
// parsers directly. Throughout, a room of zero is kept apart from having no limit and from a
// figure that is not known.
const std::string kUnlimitedV1 = "9223372036854771712\n";
// MemAvailable is 1024 MiB here, so a cgroup case that expects less shows its cgroup binding, and
// one that expects 1024 MiB shows it does not.
const std::string kGiBAvailable = "MemTotal:       4194304 kB\nMemAvailable:   1048576 kB\n";

// Takes MiB but writes bytes, as the cgroup files do: mib(90) gives "94371840" and a newline.
std::string mib(uint64_t n) { return std::to_string(n * kMiB) + "\n"; }

struct RoomCase {
  const char* name;
  // A file left out of the list does not exist in the tree, which is how a case shows a missing
  // source.
  MadeUpMemory::Files files;
  // In bytes; kNoMemoryLimit when no file yields a usable bound.
  uint64_t room;
};

// Has to stay above kRoomCases: these strings are built at start-up in order of definition, and
// the table joins paths onto them.
const std::string v1 = "sys/fs/cgroup/memory/";
const std::string v2 = "sys/fs/cgroup/";

// A level's room is its limit less usage, with idle file pages given back: 90 - 40 + 5 = 55 MiB,
// where the cgroup's own inactive_file would give 51. The smallest level wins: in the nested v2
// case the inner one has 500 - 100 + 2 = 402 MiB and its parent 150 - 140 = 10; the parent's 7 MiB
// of inactive_anon is not given back. A level with an unreadable limit or usage is passed over, so
// the last cgroup case falls through to the root's 80 - 50 = 30.
const RoomCase kRoomCases[] = {
    {"no_cgroup_limit_the_system_available",
     {{"proc/self/cgroup", "0::/\n"}, {"proc/meminfo", kGiBAvailable}},
     1024 * kMiB},
    {"v1_limit_less_usage_plus_idle_file_pages",
     {{"proc/self/cgroup", "9:name=systemd:/\n4:memory:/user/rec\n0::/\n"},
      {"proc/meminfo", kGiBAvailable},
      {v1 + "memory.limit_in_bytes", kUnlimitedV1},
      {v1 + "user/memory.limit_in_bytes", kUnlimitedV1},
      {v1 + "user/rec/memory.limit_in_bytes", mib(90)},
      {v1 + "user/rec/memory.usage_in_bytes", mib(40)},
      // Its own and the hierarchy's counts: the hierarchy's is the one.
      {v1 + "user/rec/memory.stat",
       "cache 6291456\ninactive_file 1048576\nactive_file 0\ntotal_inactive_file 5242880\n"},
      {v1 + "user/rec/memory.memsw.limit_in_bytes", kUnlimitedV1}},
     55 * kMiB},
    {"v1_memory_and_swap_limit_binds_when_swap_is_used",
     {{"proc/self/cgroup", "4:memory:/rec\n"},
      {"proc/meminfo", kGiBAvailable},
      {v1 + "rec/memory.limit_in_bytes", mib(90)},
      {v1 + "rec/memory.usage_in_bytes", mib(40)},
      {v1 + "rec/memory.memsw.limit_in_bytes", mib(100)},
      {v1 + "rec/memory.memsw.usage_in_bytes", mib(80)}},
     20 * kMiB},
    {"v1_a_parent_level_with_little_left_binds",
     {{"proc/self/cgroup", "4:memory:/user/rec\n"},
      {"proc/meminfo", kGiBAvailable},
      {v1 + "user/rec/memory.limit_in_bytes", kUnlimitedV1},
      {v1 + "user/memory.limit_in_bytes", mib(200)},
      {v1 + "user/memory.usage_in_bytes", mib(190)}},
     10 * kMiB},
    {"v1_memory_among_other_controllers_of_one_line",
     {{"proc/self/cgroup", "3:cpu,cpuacct:/x\n5:blkio,memory:/rec\n"},
      {"proc/meminfo", kGiBAvailable},
      {v1 + "rec/memory.limit_in_bytes", mib(64)},
      {v1 + "rec/memory.usage_in_bytes", mib(4)}},
     60 * kMiB},
    {"v1_in_a_container_the_mount_is_the_process_cgroup",
     {{"proc/self/cgroup", "4:memory:/docker/0123abcd\n"},
      {"proc/meminfo", kGiBAvailable},
      {v1 + "memory.limit_in_bytes", mib(64)},
      {v1 + "memory.usage_in_bytes", mib(24)}},
     40 * kMiB},
    {"v2_max_is_no_limit",
     {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
      {"proc/meminfo", kGiBAvailable},
      {v2 + "cgroup.controllers", "cpu memory pids\n"},
      {v2 + "user.slice/app.scope/memory.max", "max\n"},
      {v2 + "user.slice/app.scope/memory.current", mib(900)},
      {v2 + "user.slice/memory.max", "max\n"}},
     1024 * kMiB},
    {"v2_nested_the_smallest_room_of_every_level",
     {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
      {"proc/meminfo", kGiBAvailable},
      {v2 + "cgroup.controllers", "cpu memory pids\n"},
      {v2 + "user.slice/app.scope/memory.max", mib(500)},
      {v2 + "user.slice/app.scope/memory.current", mib(100)},
      {v2 + "user.slice/app.scope/memory.stat",
       "anon 104857600\ninactive_anon 0\ninactive_file 2097152\n"},
      {v2 + "user.slice/app.scope/memory.swap.max", "max\n"},
      {v2 + "user.slice/memory.max", mib(150)},
      {v2 + "user.slice/memory.current", mib(140)},
      {v2 + "user.slice/memory.stat", "inactive_anon 7340032\ninactive_file 0\n"}},
     10 * kMiB},
    {"v2_usage_above_the_limit_leaves_nothing",
     {{"proc/self/cgroup", "0::/a\n"},
      {"proc/meminfo", kGiBAvailable},
      {v2 + "cgroup.controllers", "memory\n"},
      {v2 + "a/memory.max", mib(60)},
      {v2 + "a/memory.current", mib(61)}},
     0},
    {"v2_beside_v1_in_the_unified_mount",
     {{"proc/self/cgroup", "1:name=systemd:/a\n0::/a\n"},
      {"proc/meminfo", kGiBAvailable},
      {v2 + "unified/cgroup.controllers", "memory\n"},
      {v2 + "unified/a/memory.max", mib(70)},
      {v2 + "unified/a/memory.current", mib(20)}},
     50 * kMiB},
    {"the_system_has_less_than_the_cgroup_allows",
     {{"proc/self/cgroup", "4:memory:/rec\n"},
      {"proc/meminfo", "MemTotal: 1048576 kB\nMemFree: 1024 kB\nMemAvailable:   30720 kB\n"},
      {v1 + "rec/memory.limit_in_bytes", mib(900)},
      {v1 + "rec/memory.usage_in_bytes", mib(10)}},
     30 * kMiB},
    {"strict_overcommit_what_may_still_be_committed",
     {{"proc/self/cgroup", "0::/\n"},
      {"proc/sys/vm/overcommit_memory", "2\n"},
      {"proc/meminfo", kGiBAvailable + "CommitLimit:    2097152 kB\nCommitted_AS:   2000000 kB\n"}},
     (2097152 - 2000000) * uint64_t{1024}},
    {"strict_overcommit_over_committed_leaves_nothing",
     {{"proc/self/cgroup", "0::/\n"},
      {"proc/sys/vm/overcommit_memory", "2\n"},
      {"proc/meminfo", kGiBAvailable + "CommitLimit:    1000 kB\nCommitted_AS:   2000 kB\n"}},
     0},
    {"overcommit_allowed_the_commit_figures_do_not_count",
     {{"proc/self/cgroup", "0::/\n"},
      {"proc/sys/vm/overcommit_memory", "0\n"},
      {"proc/meminfo", kGiBAvailable + "CommitLimit:    1000 kB\nCommitted_AS:   2000 kB\n"}},
     1024 * kMiB},
    {"an_old_kernel_without_available_its_free_memory",
     {{"proc/self/cgroup", "0::/\n"}, {"proc/meminfo", "MemTotal: 1048576 kB\nMemFree: 2048 kB\n"}},
     2 * kMiB},
    {"files_that_make_no_sense_are_no_limit",
     {{"proc/self/cgroup", "garbage\n::\n4:memory:relative\n"},
      {"proc/meminfo", "MemAvailable: lots\n"},
      {v1 + "memory.limit_in_bytes", "-5\n"}},
     kNoMemoryLimit},
    {"a_limit_that_makes_no_sense_is_skipped_and_the_next_level_counts",
     {{"proc/self/cgroup", "4:memory:/user/rec\n"},
      {v1 + "user/rec/memory.limit_in_bytes", "90M\n"},
      {v1 + "user/rec/memory.usage_in_bytes", mib(1)},
      {v1 + "user/memory.limit_in_bytes", mib(50)},
      {v1 + "user/memory.usage_in_bytes", "\n"},  // unreadable usage: not known
      {v1 + "memory.limit_in_bytes", mib(80)},
      {v1 + "memory.usage_in_bytes", mib(50)}},
     30 * kMiB},
    {"nothing_there_at_all", {}, kNoMemoryLimit},
};

class MemoryRoomCases : public testing::TestWithParam<RoomCase> {};

TEST_P(MemoryRoomCases, TheRoomIsTheSmallestOfEveryLimit) {
  const RoomCase& c = GetParam();
  MadeUpMemory tree(c.files);
  // sources() is called without an address-space limit, so these cases exercise available() alone.
  const auto room = MemoryRoom::open(tree.sources());
  EXPECT_EQ(room->available(), c.room);
}

// The row names become test names, which googletest wants unique and made of letters, digits and
// underscores; a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Limits, MemoryRoomCases, testing::ValuesIn(kRoomCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits are read once, the usage at every look: a room opened at the
// start of a take follows the take as it fills the cgroup.
TEST(MemoryRoom, FollowsTheUsageAsItGrows) {
  MadeUpMemory tree(MadeUpMemory::v1(90 * kMiB, 30 * kMiB));
  const auto room = MemoryRoom::open(tree.sources());
  EXPECT_EQ(room->available(), 60 * kMiB);
  // Overwrites the file while the room is open: 90 - 75 leaves 15 MiB. There is no trailing
  // newline, so the reader has to accept the number without one.
  tree.write("sys/fs/cgroup/memory/rec/memory.usage_in_bytes", std::to_string(75 * kMiB));
  EXPECT_EQ(room->available(), 15 * kMiB);
  // Replaces the whole stat file; 4 MiB of idle file pages raise the room to 90 - 75 + 4 = 19.
  tree.write("sys/fs/cgroup/memory/rec/memory.stat", "total_inactive_file 4194304\n");
  EXPECT_EQ(room->available(), 19 * kMiB);
  // Even with the idle pages taken off, 95 - 4 = 91 MiB is over the limit of 90. The room has to
  // stop at zero, since an unsigned difference would wrap to a huge one.
  tree.write("sys/fs/cgroup/memory/rec/memory.usage_in_bytes", std::to_string(95 * kMiB));
  EXPECT_EQ(room->available(), 0u);
}

struct AddressCase {
  const char* name;
  std::optional<uint64_t> limit;
  // Text of proc/self/status; an empty string means the file is not written at all.
  const char* status;
  // Empty when there is no limit or the mapped size cannot be read; zero means the limit is used
  // up.
  std::optional<uint64_t> left;
};

// VmSize counts, not VmPeak: 614400 kB is 600 MiB, so a limit of 1024 leaves 424, and a limit of
// 512 is already passed and leaves zero.
const AddressCase kAddressCases[] = {
    {"unlimited", std::nullopt, "VmPeak:  700000 kB\nVmSize:  614400 kB\n", std::nullopt},
    {"limit_less_what_is_mapped", 1024 * kMiB, "VmPeak:  700000 kB\nVmSize:  614400 kB\n",
     424 * kMiB},
    {"mapped_beyond_the_limit", 512 * kMiB, "VmSize:  614400 kB\n", 0},
    {"no_status_to_read", 1024 * kMiB, "", std::nullopt},
};

class AddressSpaceCases : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressSpaceCases, TheLimitLessWhatIsMapped) {
  const AddressCase& c = GetParam();
  MadeUpMemory tree;
  if (*c.status) tree.write("proc/self/status", c.status);
  const auto room = MemoryRoom::open(tree.sources(c.limit));
  // Compares optionals, so an unknown figure and a known zero do not pass for each other.
  EXPECT_EQ(room->addressSpaceLeft(), c.left);
}

INSTANTIATE_TEST_SUITE_P(Limits, AddressSpaceCases, testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Of the address space left, the take reserves all but what the rest of the
// program needs; a little is shared in halves.
TEST(TakeShare, TheRestOfTheProgramKeepsSomeAddressSpace) {
  // From 64 MiB up, 32 MiB stay with the program: 400 gives 368 and 100 gives 68. Below that the
  // space is halved, so 40 gives 20 where taking off 32 would leave 8. At 64 both rules give 32,
  // so the share does not jump.
  const std::pair<size_t, size_t> cases[] = {
      {400 * kMiB, 368 * kMiB},
      {100 * kMiB, 68 * kMiB},
      {64 * kMiB, 32 * kMiB},
      {40 * kMiB, 20 * kMiB},
      {0, 0},
  };
  for (const auto& [left, share] : cases) EXPECT_EQ(takeShareOf(left), share) << left;
}

TEST(MemoryText, LimitsFieldsAndCgroupLines) {
  EXPECT_EQ(memory_text::limit("94371840\n"), 94371840u);
  EXPECT_EQ(memory_text::limit("max\n"), kNoMemoryLimit);
  // v1 has no word for "no limit" and shows this huge number, which has to read the same as v2's
  // "max".
  EXPECT_EQ(memory_text::limit("9223372036854771712\n"), kNoMemoryLimit);
  // Text that is not a plain number gives no value, which differs from kNoMemoryLimit: the level
  // is unknown, not unlimited.
  EXPECT_EQ(memory_text::limit(""), std::nullopt);
  EXPECT_EQ(memory_text::limit("12 kB"), std::nullopt);
  // The longer name comes first and ends in the wanted one, so a plain substring search would
  // return 5.
  EXPECT_EQ(memory_text::field("total_inactive_file 5\ninactive_file 3\n", "inactive_file"), 3u);
  EXPECT_EQ(memory_text::field("inactive_file_x 5\n", "inactive_file"), std::nullopt);
  // The kB suffix scales the value to bytes, 7 * 1024 = 7168; a field without a unit, as in
  // memory.stat, is taken as it stands.
  EXPECT_EQ(memory_text::field("MemAvailableX: 5 kB\nMemAvailable:  7 kB\n", "MemAvailable"),
            7u * 1024);
  // Times 1024 this is about 1.0e20, beyond the 1.8e19 that 64 bits hold, so it saturates instead
  // of wrapping to a small figure.
  EXPECT_EQ(memory_text::field("VmSize:  99999999999999999 kB\n", "VmSize"), kNoMemoryLimit);
  // The v1 line that lists memory wins over the "0::" line, even when that comes first.
  const auto v1 = memory_text::cgroupPath("0::/\n4:cpu,memory:/a/b\n");
  ASSERT_TRUE(v1);
  EXPECT_TRUE(v1->v1);
  EXPECT_EQ(v1->path, "/a/b");
  // No v1 line here lists memory, so the "0::" entry is used and v1 is false.
  const auto v2 = memory_text::cgroupPath("1:name=systemd:/x\n0::/a/b\n");
  ASSERT_TRUE(v2);
  EXPECT_FALSE(v2->v1);
  EXPECT_EQ(v2->path, "/a/b");
  // Controller names match whole, and with no "0::" line to fall back on there is no path.
  EXPECT_EQ(memory_text::cgroupPath("4:memoryx:/a\n"), std::nullopt);
}

}  // namespace
}  // namespace sonavell::recorder
