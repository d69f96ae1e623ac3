// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The take buffer: appends under a concurrent reader, emptying, completing in
// place, and a take that reaches its limit or runs out of memory.
#include "recorder/take_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "tests/recorder/made_up_memory.h"
#include "tests/recorder/memory_sndfile.h"

namespace sonavell::recorder {
namespace {

// Byte i of the whole take: a pattern no shift or overlap reproduces.
uint8_t patternByte(uint64_t i) { return uint8_t(i * 131 + (i >> 9)); }

std::vector<uint8_t> patternBlock(uint64_t from, uint32_t length) {
  std::vector<uint8_t> block(length);
  for (uint32_t i = 0; i < length; ++i) block[i] = patternByte(from + i);
  return block;
}

TEST(TakeBufferConcurrency, AReaderOnlyEverSeesWholeAppendsWithTheirBytesInPlace) {
  // 100 ms blocks of the three formats at 44.1 kHz, in turn, so the sums of
  // whole appends are not simply multiples of one size.
  const uint32_t sizes[] = {17640, 35280, 8820};
  constexpr int kBlocks = 300;
  std::vector<uint64_t> ends{0};
  for (int i = 0; i < kBlocks; ++i) ends.push_back(ends.back() + sizes[i % 3]);
  const std::set<uint64_t> wholeAppends(ends.begin(), ends.end());

  TakeBuffer take;
  take.empty();
  const uint8_t* samples = take.data();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kBlocks; ++i) {
      const auto block = patternBlock(ends[i], sizes[i % 3]);
      EXPECT_TRUE(take.append(block.data(), uint32_t(block.size())));
      std::this_thread::yield();  // let the reader in between appends
    }
    done = true;
  });

  int reads = 0, torn = 0, wrongBytes = 0;
  uint32_t last = 0;
  while (!done || last != ends.back()) {
    last = take.length();
    ++reads;
    if (!wholeAppends.count(last)) ++torn;
    // The newest bytes below the length, where a publish too early would show.
    for (uint32_t i = last > 4096 ? last - 4096 : 0; i < last; ++i)
      if (samples[i] != patternByte(i)) ++wrongBytes;
  }
  writer.join();
  EXPECT_GT(reads, 1);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(wrongBytes, 0);
  EXPECT_EQ(take.length(), ends.back());
  EXPECT_EQ(0,
            std::memcmp(take.data(), patternBlock(0, uint32_t(ends.back())).data(), ends.back()));
}

TEST(TakeBufferLifecycle, AbsentUntilTheFirstTakeAndEmptyAfterRelease) {
  TakeBuffer take;
  EXPECT_EQ(take.length(), 0u);
  EXPECT_EQ(take.data(), nullptr);
  EXPECT_FALSE(take.append("ab", 2));

  take.empty();
  EXPECT_TRUE(take.append("ab", 2));
  take.release();
  EXPECT_EQ(take.length(), 0u);
  EXPECT_EQ(take.data(), nullptr);
  EXPECT_FALSE(take.append("ab", 2));
  take.empty();  // usable again
  EXPECT_TRUE(take.append("cd", 2));
  EXPECT_EQ(take.length(), 2u);
}

TEST(TakeBufferLifecycle, ANewTakeHoldsNothingOfTheCompletedOne) {
  TakeBuffer take;
  take.empty();
  const std::vector<uint8_t> old(40000, 0xAA);
  ASSERT_TRUE(take.append(old.data(), uint32_t(old.size())));
  take.complete(44100, 16, 2);

  take.empty();
  EXPECT_EQ(take.length(), 0u);
  const auto fresh = patternBlock(0, 1000);
  ASSERT_TRUE(take.append(fresh.data(), 1000));
  take.complete(8000, 8, 2);
  while (take.giveBackSome(size_t{32} << 20)) {
  }

  ASSERT_EQ(take.length(), 1044u);
  EXPECT_EQ(take.data()[40], 1000 % 256);  // data size of the new take only
  EXPECT_EQ(0, std::memcmp(take.data() + 44, fresh.data(), 1000));
  // Where the old samples lay, the memory reads as fresh zeroes, not as
  // the old take.
  const uint8_t* after = take.data() + 1044;
  EXPECT_TRUE(std::all_of(after, after + (old.size() - 1000), [](uint8_t b) { return b == 0; }));
}

size_t residentPages(const uint8_t* from, size_t bytes) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  EXPECT_EQ(0, mincore(const_cast<uint8_t*>(from), bytes, resident.data()));
  return size_t(
      std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// A new take is written over the pages of the last one; once it completes
// shorter, what is left of the old take is cleared and given back in
// steps, and then reads as zeroes and no longer costs memory.
TEST(TakeBufferLifecycle, WhatALongerEarlierTakeLeavesIsClearedAndGivenBack) {
  TakeBuffer take;
  take.empty();
  const std::vector<uint8_t> old(16 << 20, 0xAA);
  ASSERT_TRUE(take.append(old.data(), uint32_t(old.size())));
  take.complete(44100, 16, 2);
  // Twice: the first shorter take clears the old one, the second starts
  // from pages that already read as zero.
  for (const uint32_t shorter : {(3u << 20) + 5u, 1000u}) {
    take.empty();
    const auto fresh = patternBlock(0, shorter);
    ASSERT_TRUE(take.append(fresh.data(), shorter));
    take.complete(44100, 16, 2);
    while (take.giveBackSome(size_t{32} << 20)) {
    }
    ASSERT_EQ(take.length(), shorter + 44);
    EXPECT_EQ(0, std::memcmp(take.data() + 44, fresh.data(), shorter));
  }
  const uint8_t* base = take.data();
  const size_t oldEnd = 44 + old.size();

  // Past the large page the 1000-byte take ends in, nothing is resident
  // (looked at before reading there, which maps the zero page).
  const size_t from = size_t{2} << 20;
  EXPECT_EQ(residentPages(base + from, oldEnd - from), 0u) << "pages of the old take still held";
  EXPECT_EQ(take.heldPastImage(), from - 1044);
  EXPECT_TRUE(std::all_of(base + 1044, base + oldEnd, [](uint8_t b) { return b == 0; }));
}

// Completing gives nothing back itself, whatever the earlier take: each
// later step gives back at most its share, from the far end down, while the
// image stays as it is; a new take stops the steps and writes over what is
// left.
TEST(TakeBufferLifecycle, TheOldTakeGoesBackInBoundedStepsAfterTheStopAndANewTakeEndsThem) {
  constexpr size_t kMiB = size_t{1} << 20;
  TakeBuffer take;
  take.empty();
  const std::vector<uint8_t> old(40 * kMiB, 0xAA);
  ASSERT_TRUE(take.append(old.data(), uint32_t(old.size())));
  take.complete(44100, 16, 2);
  take.empty();
  const auto fresh = patternBlock(0, 1000);
  ASSERT_TRUE(take.append(fresh.data(), 1000));
  take.complete(44100, 16, 2);
  const uint8_t* base = take.data();
  EXPECT_GT(residentPages(base + 2 * kMiB, 38 * kMiB), 0u) << "completing gave memory back itself";

  size_t held = take.heldPastImage();
  EXPECT_GE(held, 40 * kMiB - 1000);
  int steps = 0;
  for (bool more = true; more; ++steps) {
    more = take.giveBackSome(8 * kMiB);
    const size_t now = take.heldPastImage();
    EXPECT_LE(held - now, 8 * kMiB + 2 * kMiB)
        << "step " << steps << " gave back more than its share";
    EXPECT_LT(now, held) << "step " << steps << " gave nothing back";
    held = now;
    ASSERT_EQ(0, std::memcmp(take.data() + 44, fresh.data(), 1000));
    if (steps == 2) break;
  }
  // Stopped midway by a new take, which reaches into pages given back and
  // pages still held alike.
  take.empty();
  EXPECT_FALSE(take.giveBackSome(8 * kMiB))
      << "a raw take must never be given back under the capture";
  const auto next = patternBlock(7, uint32_t(39 * kMiB));
  ASSERT_TRUE(take.append(next.data(), uint32_t(next.size())));
  take.complete(48000, 16, 2);
  while (take.giveBackSome(8 * kMiB)) {
  }
  EXPECT_EQ(0, std::memcmp(take.data() + 44, next.data(), next.size()));
  EXPECT_EQ(take.length(), next.size() + 44);
}

TEST(TakeBufferLifecycle, CompletingWritesTheHeaderInFrontWithoutMovingTheSamples) {
  TakeBuffer take;
  take.empty();
  const auto samples = patternBlock(0, 3 << 20);
  ASSERT_TRUE(take.append(samples.data(), uint32_t(samples.size())));
  const uint8_t* raw = take.data();
  take.complete(48000, 32, 2);
  EXPECT_EQ(take.data(), raw - 44);  // the image begins 44 bytes in front: nothing was copied
  EXPECT_EQ(0, std::memcmp(take.data() + 44, samples.data(), samples.size()));
  EXPECT_EQ(take.length(), samples.size() + 44);
}

TEST(TakeBufferLifecycle, CompletingAnEmptyOrCompletedTakeChangesNothing) {
  TakeBuffer take;
  take.empty();
  take.complete(44100, 16, 2);
  EXPECT_EQ(take.length(), 0u);
  ASSERT_TRUE(take.append("abcd", 4));
  take.complete(44100, 16, 2);
  take.complete(8000, 8, 2);  // no second header over the first
  EXPECT_EQ(take.length(), 48u);
  EXPECT_EQ(take.data()[24], 44100 & 0xFF);
  EXPECT_FALSE(take.append("ef", 2));  // an image takes no more samples
  EXPECT_EQ(take.length(), 48u);
}

struct LimitCase {
  const char* name;
  uint32_t limit;
  uint32_t frameBytes;
  uint32_t block;
  uint32_t expectedLength;  // what the take keeps
};

// Blocks are whole frames; the limit is deliberately not a whole number of them.
const LimitCase kLimitCases[] = {
    {"exactly_full_then_one_more", 4000, 4, 1000, 4000},
    {"16bit_partial_block", 4002, 4, 1000, 4000},
    {"8bit_partial_block", 3501, 2, 1000, 3500},
    {"float_partial_block", 3515, 8, 1000, 3512},
    {"first_block_too_large", 700, 4, 1000, 700},
};

class TakeBufferLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(TakeBufferLimit, KeepsTheWholeFramesThatFitAndRefusesTheRest) {
  const LimitCase& c = GetParam();
  TakeBuffer take(c.limit);
  take.empty();
  take.setFrameBytes(c.frameBytes);
  uint64_t offered = 0;
  bool accepted = true;
  int appends = 0;
  while (accepted && appends < 100) {
    const auto block = patternBlock(offered, c.block);
    accepted = take.append(block.data(), c.block);
    offered += c.block;
    ++appends;
  }
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(take.full());
  EXPECT_EQ(take.fullBecause(), TakeFull::wavLimit);
  EXPECT_EQ(take.length(), c.expectedLength);
  EXPECT_EQ(0,
            std::memcmp(take.data(), patternBlock(0, c.expectedLength).data(), c.expectedLength));
  EXPECT_FALSE(take.append("more", 4));
  EXPECT_EQ(take.length(), c.expectedLength);

  take.complete(8000, uint16_t(c.frameBytes * 4), 2);
  MemorySndfile file(take.data(), take.length());
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file.info().frames, sf_count_t(c.expectedLength / c.frameBytes));
  EXPECT_EQ(file.rawSamples(c.expectedLength), patternBlock(0, c.expectedLength));
}

INSTANTIATE_TEST_SUITE_P(Limits, TakeBufferLimit, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

using test::kMiB;
using test::MadeUpMemory;

constexpr uint64_t kCgroupLimit = 1024 * kMiB;
const std::string kUsageFile = "sys/fs/cgroup/memory/rec/memory.usage_in_bytes";

struct RoomStopCase {
  const char* name;
  int64_t room;          // bytes the cgroup has left beyond what the take keeps free
  uint32_t earlierTake;  // sample bytes of a take before, whose pages the new one writes over
  uint32_t frameBytes;
};

const RoomStopCase kRoomStopCases[] = {
    {"fresh_16bit", 3 * int64_t(kMiB), 0, 4},
    {"fresh_float_room_not_a_whole_page", int64_t(kMiB) + 12345, 0, 8},
    {"fresh_8bit_more_than_a_step", 9 * int64_t(kMiB), 0, 2},
    {"an_earlier_takes_pages_cost_nothing", int64_t(kMiB), 8 << 20, 4},
    {"no_room_at_all", -int64_t(kMiB), 0, 4},
};

class TakeBufferMemoryRoom : public testing::TestWithParam<RoomStopCase> {};

// The take stops where growing further would leave less than it keeps free
// for hearing and saving it, keeps every whole frame up to there, and says
// it stopped for memory.
TEST_P(TakeBufferMemoryRoom, StopsShortOfTheCgroupLimitAndKeepsWhatFitted) {
  const RoomStopCase& c = GetParam();
  TakeBuffer take;
  if (c.earlierTake > 0) {
    take.empty();
    const std::vector<uint8_t> earlier(c.earlierTake, 0x33);
    ASSERT_TRUE(take.append(earlier.data(), c.earlierTake));
    take.complete(44100, 16, 2);
  }
  const uint64_t usage0 = kCgroupLimit - kTakeKeepsFree - uint64_t(c.room);
  MadeUpMemory tree(MadeUpMemory::v1(kCgroupLimit, usage0));
  take.watchMemory(MemoryRoom::open(tree.sources()));
  take.empty();
  take.setFrameBytes(c.frameBytes);
  constexpr uint32_t kBlock = 38400;  // 100 ms of 48 kHz float stereo
  // The cgroup is charged as the kernel charges it: for every page the take
  // writes that earlier takes did not leave in memory.
  const uint64_t page = pageSize();
  const uint64_t earlierPages = (44 + c.earlierTake) / page * page;
  const auto fresh = [&] {
    const uint64_t end = 44 + take.length();
    return end > earlierPages ? end - earlierPages : 0;
  };
  uint64_t offered = 0;
  for (bool accepted = true; accepted && offered < (64u << 20); offered += kBlock) {
    accepted = take.append(patternBlock(offered, kBlock).data(), kBlock);
    tree.write(kUsageFile, std::to_string(usage0 + (fresh() + page - 1) / page * page));
  }
  ASSERT_TRUE(take.full()) << "the take never stopped";
  EXPECT_EQ(take.fullBecause(), TakeFull::memory);
  const uint32_t kept = take.length();
  EXPECT_EQ(kept % c.frameBytes, 0u);
  EXPECT_EQ(std::vector<uint8_t>(take.data(), take.data() + kept), patternBlock(0, kept));
  // What is new to memory: no more than the room, and short of it by less
  // than the block that did not fit and the page it began.
  if (c.room <= 0) {
    EXPECT_EQ(kept, 0u);
  } else {
    EXPECT_LE(fresh(), uint64_t(c.room));
    EXPECT_GT(fresh() + kBlock + page, uint64_t(c.room));
  }
  EXPECT_FALSE(take.append("more", 4));
  if (kept > 0) {
    take.complete(48000, uint16_t(c.frameBytes * 4), 2);
    MemorySndfile file(take.data(), take.length());
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file.info().frames, sf_count_t(kept / c.frameBytes));
  }
  take.empty();
  EXPECT_EQ(take.fullBecause(), TakeFull::no) << "a new take starts with no refusal";
}

INSTANTIATE_TEST_SUITE_P(Memory, TakeBufferMemoryRoom, testing::ValuesIn(kRoomStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TakeBufferLimitDefault, AnImageOfTheLargestTakeStillHasA32BitLength) {
  EXPECT_EQ(uint64_t{kTakeMaxSampleBytes} + kWavHeaderBytes, 0xFFFFFFFFull);
  TakeBuffer huge(0xFFFFFFFFu);  // asks for more than a header can describe
  huge.empty();
  ASSERT_NE(huge.data(), nullptr);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SONAVELL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SONAVELL_SANITIZED 1
#endif
#endif

// Memory running out, in a child process whose writable memory is capped
// just above what it uses: the take keeps what fitted and refuses the rest.
TEST(TakeBufferMemoryDeathTest, RunningOutKeepsEveryByteAlreadyCaptured) {
#ifdef SONAVELL_SANITIZED
  GTEST_SKIP() << "a sanitizer's own allocator cannot run under a capped data size";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TakeBuffer take;
        take.empty();
        take.setFrameBytes(4);
        const auto block = patternBlock(0, 17640);
        rlimit cap{};
        getrlimit(RLIMIT_DATA, &cap);
        // About 64 MiB more than now: room for a few steps of the take.
        FILE* status = std::fopen("/proc/self/status", "r");
        char line[256];
        long dataKb = 0;
        while (status && std::fgets(line, sizeof line, status))
          if (std::sscanf(line, "VmData: %ld kB", &dataKb) == 1) break;
        if (status) std::fclose(status);
        cap.rlim_cur = rlim_t(dataKb + 64 * 1024) * 1024;
        if (setrlimit(RLIMIT_DATA, &cap) != 0) std::_Exit(3);
        uint64_t appended = 0;
        while (take.append(block.data(), 17640)) appended += 17640;
        const uint32_t kept = take.length();
        bool same = kept >= appended && kept - appended < 17640 && kept % 4 == 0 &&
                    take.fullBecause() == TakeFull::memory;
        for (uint32_t i = 0; same && i < kept; i += 4093) same = take.data()[i] == block[i % 17640];
        std::_Exit(same && appended > (32u << 20) && appended < (128u << 20) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
#endif
}

// Less address space than the largest take needs: a smaller take that fills
// up and refuses the rest for lack of memory, as large as the address space
// allows less what the rest of the program keeps, whether the limit is known
// beforehand (RLIMIT_AS read) or only found by asking the system.
TEST(TakeBufferMemoryDeathTest, WithLittleAddressSpaceATakeAsLargeAsItAllowsStillRecords) {
#ifdef SONAVELL_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory cannot run under a capped address space";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool limitKnown : {true, false}) {
    SCOPED_TRACE(limitKnown ? "the limit read" : "the limit found by asking");
    EXPECT_EXIT(
        {
          FILE* status = std::fopen("/proc/self/status", "r");
          char line[256];
          long sizeKb = 0;
          while (status && std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmSize: %ld kB", &sizeKb) == 1) break;
          if (status) std::fclose(status);
          rlimit cap{};
          getrlimit(RLIMIT_AS, &cap);
          cap.rlim_cur = rlim_t(sizeKb + 400 * 1024) * 1024;  // far below 4 GiB more
          if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
          TakeBuffer take;
          if (limitKnown) take.watchMemory(MemoryRoom::open(MemorySources::ofThisProcess()));
          take.empty();
          const auto block = patternBlock(0, 17640);
          uint64_t appended = 0;
          while (take.append(block.data(), 17640) && appended < (uint64_t{1} << 32))
            appended += 17640;
          const uint32_t kept = take.length();
          const bool whole = kept >= appended && kept - appended < 17640;
          // Halving from 4 GiB would settle on 256 MiB of the 400 left.
          std::_Exit(whole && take.fullBecause() == TakeFull::memory && appended > (320u << 20) &&
                             appended < (400u << 20)
                         ? 0
                         : 1);
        },
        testing::ExitedWithCode(0), "");
  }
#endif
}

// A take emptied to reserve later (a capture, whose device opens after its
// start returned) leaves the address space to what is made in between, and
// its first append reserves from what is left then.
TEST(TakeBufferMemoryDeathTest, ATakeReservedAtItsFirstAppendLeavesRoomForWhatCameBefore) {
#ifdef SONAVELL_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory cannot run under a capped address space";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FILE* status = std::fopen("/proc/self/status", "r");
        char line[256];
        long sizeKb = 0;
        while (status && std::fgets(line, sizeof line, status))
          if (std::sscanf(line, "VmSize: %ld kB", &sizeKb) == 1) break;
        if (status) std::fclose(status);
        rlimit cap{};
        getrlimit(RLIMIT_AS, &cap);
        cap.rlim_cur = rlim_t(sizeKb + 400 * 1024) * 1024;
        if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
        TakeBuffer take;
        take.watchMemory(MemoryRoom::open(MemorySources::ofThisProcess()));
        take.empty(false);
        if (take.reserved()) std::_Exit(4);
        // What a device's opening maps: it must still fit.
        constexpr size_t opened = size_t{200} << 20;
        void* device = mmap(nullptr, opened, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (device == MAP_FAILED) std::_Exit(5);
        const auto block = patternBlock(0, 17640);
        uint64_t appended = 0;
        while (take.append(block.data(), 17640) && appended < (uint64_t{1} << 32))
          appended += 17640;
        const uint32_t kept = take.length();
        const bool whole = kept >= appended && kept - appended < 17640;
        // About 200 MiB left, less what the rest of the program keeps.
        std::_Exit(whole && take.fullBecause() == TakeFull::memory && appended > (120u << 20) &&
                           appended < (200u << 20)
                       ? 0
                       : 1);
      },
      testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace sonavell::recorder
