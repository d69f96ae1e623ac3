// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/elf_section.h"

#include <array>
#include <cstring>
#include <vector>

namespace sonavell::launcher {

namespace {

// The fields read, at their offsets in the two classes of file (the ELF
// format's own Elf32_Ehdr/Elf64_Ehdr and Elf32_Shdr/Elf64_Shdr).
struct Layout {
  size_t headerSize, shoffAt, addressSize, shentsizeAt, shnumAt, shstrndxAt;
  size_t entrySize, nameAt, typeAt, offsetAt, sizeAt;
};
constexpr Layout kElf32{52, 0x20, 4, 0x2E, 0x30, 0x32, 40, 0x00, 0x04, 0x10, 0x14};
constexpr Layout kElf64{64, 0x28, 8, 0x3A, 0x3C, 0x3E, 64, 0x00, 0x04, 0x18, 0x20};

constexpr uint8_t kClass32 = 1, kClass64 = 2, kLittleEndian = 1;
constexpr uint32_t kNoBits = 8;         // SHT_NOBITS: a section that takes no room in the file
constexpr uint16_t kLowReserved = 0xFF00;  // SHN_LORESERVE: the count or index lives elsewhere
// A section-name table larger than this is not a program's.
constexpr uint64_t kMaxNameTable = 1 << 20;

uint64_t load(std::span<const uint8_t> bytes, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= uint64_t{bytes[at + i]} << (8 * i);
  return v;
}

// True when [offset, offset + size) lies inside the file.
bool inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

std::optional<FileRange> findElfSection(const ReadAt& readAt, uint64_t fileSize,
                                        std::string_view name) {
  std::array<uint8_t, 64> ident{};
  if (!inside(0, kElf32.headerSize, fileSize)) return std::nullopt;
  const size_t head = fileSize >= kElf64.headerSize ? kElf64.headerSize : kElf32.headerSize;
  if (!readAt(0, std::span(ident).first(head))) return std::nullopt;
  if (std::memcmp(ident.data(), "\x7F" "ELF", 4) != 0 || ident[5] != kLittleEndian)
    return std::nullopt;
  const Layout* layout = ident[4] == kClass64 ? &kElf64 : ident[4] == kClass32 ? &kElf32 : nullptr;
  if (!layout || head < layout->headerSize) return std::nullopt;
  const Layout& l = *layout;

  const uint64_t tableAt = load(ident, l.shoffAt, l.addressSize);
  const uint64_t entrySize = load(ident, l.shentsizeAt, 2);
  const uint64_t count = load(ident, l.shnumAt, 2);
  const uint64_t namesIndex = load(ident, l.shstrndxAt, 2);
  if (tableAt == 0 || count == 0 || count >= kLowReserved || entrySize < l.entrySize ||
      namesIndex >= count || !inside(tableAt, count * entrySize, fileSize))
    return std::nullopt;
  std::vector<uint8_t> table(count * entrySize);
  if (!readAt(tableAt, table)) return std::nullopt;

  auto entry = [&](uint64_t i) { return std::span<const uint8_t>(table).subspan(i * entrySize); };
  auto rangeOf = [&](uint64_t i) {
    return FileRange{load(entry(i), l.offsetAt, l.addressSize),
                     load(entry(i), l.sizeAt, l.addressSize)};
  };
  auto hasBytes = [&](uint64_t i) {
    const FileRange r = rangeOf(i);
    return load(entry(i), l.typeAt, 4) != kNoBits && inside(r.offset, r.size, fileSize);
  };

  if (!hasBytes(namesIndex) || rangeOf(namesIndex).size > kMaxNameTable) return std::nullopt;
  std::vector<uint8_t> names(rangeOf(namesIndex).size);
  if (!readAt(rangeOf(namesIndex).offset, names)) return std::nullopt;

  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = load(entry(i), l.nameAt, 4);
    // The name with its terminating 0 inside the table.
    if (at >= names.size() || names.size() - at <= name.size()) continue;
    if (std::memcmp(names.data() + at, name.data(), name.size()) != 0 || names[at + name.size()] != 0)
      continue;
    if (hasBytes(i)) return rangeOf(i);
  }
  return std::nullopt;
}

}  // namespace sonavell::launcher
