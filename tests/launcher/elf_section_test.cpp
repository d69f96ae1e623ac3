// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the payload's section in ELF files made field by field, each made
// wrong in one way, and in a real program as objcopy and strip leave it.
#include "launcher/elf_section.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/crafted_program.h"

namespace sonavell::launcher::testing {
namespace {

// Builds small ELF files in memory and looks up the payload's section in them through a reader
// that refuses ranges outside the file. A recipe becomes a complete file first, and only then may
// its `damage` overwrite single fields, so such a case fails for that one reason. Where a section
// is found, its range is cut out of the same bytes and compared with the payload. The last test
// sends a real program through the same lookup.
struct Section {
  std::string name;
  std::vector<uint8_t> bytes;
  uint32_t type = 1;  // SHT_PROGBITS
};

// An ELF file of the given class (32 or 64 bit): header, the sections' bytes,
// the name table, then the section table, as linkers lay them out. `damage`
// may change the finished bytes.
struct ElfRecipe {
  int bits = 64;
  // Changes only the header's byte-order mark; put still writes the numbers low byte first.
  bool bigEndian = false;
  std::vector<Section> sections;
  std::function<void(std::vector<uint8_t>&, size_t tableAt, size_t entrySize)> damage;
};

// Overwrites `width` bytes, low byte first, and never grows `out`, which must already reach at +
// width. For example 0xFEFF with width 2 is stored as FF FE.
void put(std::vector<uint8_t>& out, size_t at, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> makeElf(const ElfRecipe& r) {
  const bool wide = r.bits == 64;
  // Offsets and sizes take a `word`, 4 or 8 bytes by class, which shifts the fields behind them;
  // hence the pairs of positions further down.
  const size_t headerSize = wide ? 64 : 52, entrySize = wide ? 64 : 40, word = wide ? 8 : 4;
  std::vector<uint8_t> out(headerSize, 0);
  std::memcpy(out.data(), "\x7F" "ELF", 4);
  out[4] = wide ? 2 : 1;
  out[5] = r.bigEndian ? 2 : 1;
  out[6] = 1;

  std::vector<Section> all = r.sections;
  // The name table names itself too, so it joins the list before the names are gathered and gets
  // its bytes afterwards. Being last in `all`, it has index all.size() in the file, because the
  // null section takes index 0.
  all.push_back({".shstrtab", {}, 3});
  // Offset 0 holds the empty name that the null section refers to. A first section ".text" then
  // has its name at 1, and the next name starts at 7.
  std::vector<uint8_t> names{0};
  std::vector<uint32_t> nameAt;
  for (const Section& s : all) {
    nameAt.push_back(static_cast<uint32_t>(names.size()));
    names.insert(names.end(), s.name.begin(), s.name.end());
    names.push_back(0);
  }
  all.back().bytes = names;
  std::vector<size_t> offsets;
  for (const Section& s : all) {
    offsets.push_back(out.size());
    // Type 8 is SHT_NOBITS: the section table still states its size, but no bytes are written, so
    // the next section gets the same offset.
    if (s.type != 8) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  }
  const size_t tableAt = out.size();
  out.resize(tableAt + entrySize * (all.size() + 1), 0);  // entry 0 stays the null section
  for (size_t i = 0; i < all.size(); ++i) {
    const size_t e = tableAt + entrySize * (i + 1);
    put(out, e, nameAt[i], 4);
    put(out, e + 4, all[i].type, 4);
    put(out, e + (wide ? 0x18 : 0x10), offsets[i], word);
    put(out, e + (wide ? 0x20 : 0x14), all[i].bytes.size(), word);
  }
  put(out, wide ? 0x28 : 0x20, tableAt, word);
  put(out, wide ? 0x3A : 0x2E, entrySize, 2);
  put(out, wide ? 0x3C : 0x30, all.size() + 1, 2);
  put(out, wide ? 0x3E : 0x32, all.size(), 2);
  // Runs after everything is in place, so it can also cut the file short, as the resize to 60
  // bytes does.
  if (r.damage) r.damage(out, tableAt, entrySize);
  return out;
}

std::optional<FileRange> find(const std::vector<uint8_t>& file,
                              std::string_view name = kPayloadSection) {
  return findElfSection(
      [&](uint64_t offset, std::span<uint8_t> into) {
        // Compares with the bytes left after `offset` instead of adding the two numbers, as a sum
        // with an offset near ~0ull would wrap round and look small.
        if (offset > file.size() || into.size() > file.size() - offset) return false;
        std::memcpy(into.data(), file.data() + offset, into.size());
        return true;
      },
      file.size(), name);
}

const std::vector<uint8_t> kPayload = bytesOf("payload and trailer");

// The range must lie inside the file; nothing here checks it.
std::vector<uint8_t> bytesAt(const std::vector<uint8_t>& file, FileRange r) {
  return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(r.offset),
                              file.begin() + static_cast<std::ptrdiff_t>(r.offset + r.size));
}

// A longer and a shorter name stand before the real section, so a finder that compared only a
// prefix would return their bytes and fail the comparison.
TEST(ElfSection, FoundByItsExactNameInBothClasses) {
  for (int bits : {32, 64}) {
    ElfRecipe recipe;
    recipe.bits = bits;
    recipe.sections = {{".text", bytesOf("code")},
                       {".sonavell.payloadx", bytesOf("longer name")},
                       {".sonavell.payloa", bytesOf("shorter name")},
                       {kPayloadSection, kPayload},
                       {".comment", bytesOf("GCC")}};
    const auto file = makeElf(recipe);
    auto found = find(file);
    ASSERT_TRUE(found) << bits << "-bit";
    EXPECT_EQ(bytesAt(file, *found), kPayload) << bits << "-bit";
  }
}

TEST(ElfSection, NothingWhenTheFileCannotHoldIt) {
  auto withPayload = [](ElfRecipe r) {
    r.sections.insert(r.sections.begin(), {".text", bytesOf("code")});
    r.sections.push_back({kPayloadSection, kPayload});
    return r;
  };
  // The payload section is the third entry: null, .text, payload, names.
  auto payloadEntry = [](size_t tableAt, size_t entrySize) { return tableAt + 2 * entrySize; };
  struct Case {
    const char* name;
    ElfRecipe recipe;
  };
  // The positions in the lambdas belong to the 64-bit header: 0x3A is the entry size, 0x3C the
  // entry count and 0x3E the index of the name table. The last case uses 0x20, where the 32-bit
  // header keeps the table's offset.
  const Case cases[] = {
      {"no such section", {64, false, {{".text", bytesOf("code")}}, {}}},
      {"the section takes no room in the file", {64, false, {{kPayloadSection, kPayload, 8}}, {}}},
      {"big-endian", withPayload({64, true, {}, {}})},
      {"not ELF",
       withPayload({64, false, {}, [](auto& f, size_t, size_t) { f[1] = 'e'; }})},
      {"unknown class",
       withPayload({64, false, {}, [](auto& f, size_t, size_t) { f[4] = 3; }})},
      {"the section reaches past the end",
       withPayload({64, false, {},
                    [&](auto& f, size_t t, size_t e) { put(f, payloadEntry(t, e) + 0x20, f.size(), 8); }})},
      {"the section starts past the end",
       withPayload({64, false, {},
                    [&](auto& f, size_t t, size_t e) { put(f, payloadEntry(t, e) + 0x18, ~0ull, 8); }})},
      {"the section table reaches past the end",
       withPayload({64, false, {}, [](auto& f, size_t, size_t) { put(f, 0x3C, 0xFEFF, 2); }})},
      {"the section table's entries are too small",
       withPayload({64, false, {}, [](auto& f, size_t, size_t) { put(f, 0x3A, 40, 2); }})},
      {"the count lives in the first entry",
       withPayload({64, false, {}, [](auto& f, size_t, size_t) { put(f, 0x3C, 0, 2); }})},
      {"the name table's index is past the table",
       withPayload({64, false, {}, [](auto& f, size_t, size_t) { put(f, 0x3E, 9, 2); }})},
      {"the name runs past the name table",
       withPayload({64, false, {},
                    [&](auto& f, size_t t, size_t e) { put(f, payloadEntry(t, e), 0xFFFFFFF0, 4); }})},
      {"the file ends inside the header",
       withPayload({64, false, {}, [](auto& f, size_t, size_t) { f.resize(60); }})},
      {"the 32-bit table past the end",
       withPayload({32, false, {}, [](auto& f, size_t, size_t) { put(f, 0x20, f.size(), 4); }})},
  };
  for (const Case& c : cases) EXPECT_FALSE(find(makeElf(c.recipe))) << c.name;
}

TEST(ElfSection, EmptyOrTinyFilesAreNotElf) {
  // 51 and 63 are one byte short of the 32-bit and the 64-bit header. From 4 bytes up the file
  // starts with the ELF magic, so the magic alone must not be enough.
  for (size_t size : {0, 4, 51, 63}) {
    std::vector<uint8_t> file(size, 0);
    if (size >= 4) std::memcpy(file.data(), "\x7F" "ELF", 4);
    EXPECT_FALSE(find(file)) << size << " bytes";
  }
}

// The launcher as the build leaves it, given its section by objcopy: the
// finder agrees with readelf's place for it before and after a strip.
TEST(ElfSection, FoundInARealProgramBeforeAndAfterStripping) {
  Scratch scratch;
  const auto program = scratch.craftWithSection(withTrailer(buildPayload(PayloadRecipe{})));
  for (bool stripped : {false, true}) {
    if (stripped) {
      // strip rewrites the program in place, which is why the file is read again in each round.
      ASSERT_EQ(scratch.runTool({STRIP_TOOL, "--strip-unneeded", program}), 0);
    }
    const auto file = readBytes(program);
    auto found = find(file);
    ASSERT_TRUE(found) << (stripped ? "stripped" : "as made");
    // Builds the payload a second time from the same default recipe, so the comparison needs
    // buildPayload to give equal bytes for equal recipes.
    EXPECT_EQ(bytesAt(file, *found), withTrailer(buildPayload(PayloadRecipe{})));
    EXPECT_LT(found->offset + found->size, file.size()) << "the section table follows it";
  }
}

}  // namespace
}  // namespace sonavell::launcher::testing
