// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The payload format's pure parts: scrambling, folder names, and which
// record names are accepted and which one is the runtime library.
#include <gtest/gtest.h>

#include <random>

#include "launcher/payload_format.h"

namespace sonavell::launcher {
namespace {

// Checks the payload format's pure functions against small tables of inputs and results, without a
// file or a process. Scrambling is checked once for its exact bytes and once for undoing itself;
// the name rules are checked with near misses beside the accepted names. The tests share no state.
TEST(Scramble, EachBodyByteTakesTheKeyByteAfterItsPosition) {
  const ScrambleKey key{0xA1, 0xB2, 0xC3, 0xD4};
  std::vector<uint8_t> body(5, 0);
  scramble(body, key);
  // Byte i takes key[(i + 1) % 4], and a body of zeros shows the key bytes themselves: byte 3
  // takes key[0], 0xA1, and byte 4 starts over with 0xB2.
  EXPECT_EQ(body, (std::vector<uint8_t>{0xB2, 0xC3, 0xD4, 0xA1, 0xB2}));
}

TEST(Scramble, TwiceGivesBackTheBytes) {
  // The fixed seed gives the same bytes in each run.
  std::mt19937 random(7);
  for (size_t size : {0u, 1u, 3u, 4u, 5u, 1000u}) {
    std::vector<uint8_t> original(size);
    for (auto& b : original) b = static_cast<uint8_t>(random());
    const ScrambleKey key{0x5A, 0x00, 0xFF, 0x13};
    std::vector<uint8_t> body = original;
    scramble(body, key);
    // A single byte meets only key[1], which is 0x00 and leaves it unchanged; from two bytes on,
    // 0xFF changes the second.
    if (size >= 2) {
      EXPECT_NE(body, original) << size;
    }
    scramble(body, key);
    EXPECT_EQ(body, original) << size;
  }
}

TEST(FolderName, IsUpperCaseHexWithoutLeadingZeros) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0x1A2B, "E_N1A2B"}, {0, "E_N0"}, {0xFFFFFFFF, "E_NFFFFFFFF"}, {0x00abcdef, "E_NABCDEF"}};
  for (auto [number, name] : cases) EXPECT_EQ(folderNameFromNumber(number), name);
}

TEST(RecordNames, OnlyPlainFileNamesAreAccepted) {
  // Only exactly "." and ".." are refused for their dots, so "..." and ".hidden" pass.
  const std::pair<const char*, bool> cases[] = {
      {"krnln.fnr", true}, {"a", true},     {".hidden", true}, {"...", true},
      {"", false},         {".", false},    {"..", false},     {"../x", false},
      {"a/b", false},      {"a\\b", false}, {"/abs", false},   {"x/", false},
  };
  for (auto [name, plain] : cases) EXPECT_EQ(isPlainName(name), plain) << '"' << name << '"';
}

TEST(RecordNames, RuntimeLibraryIsEitherNameInAnyAsciiCase) {
  const std::pair<const char*, bool> cases[] = {
      {"krnln.fnr", true},  {"krnln.fne", true},  {"KRNLN.FNR", true},
      {"KrNlN.fNe", true},  {"krnln.fn", false},  {"krnln.fnrx", false},
      {"krnln_fnr", false}, {"krnln.fnd", false}, {" krnln.fnr", false},
  };
  for (auto [name, runtime] : cases) EXPECT_EQ(isRuntimeName(name), runtime) << name;
}

}  // namespace
}  // namespace sonavell::launcher
