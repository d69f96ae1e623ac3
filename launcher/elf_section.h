// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a named section in an ELF file from its header and section table.
// The program keeps its payload in a section of its own, since strip and the
// tools built on it (dh_strip, dwz, objcopy --only-keep-debug) rewrite the
// file from its sections and drop whatever follows the last of them.
//
// Threading: the launcher's one thread, before the runtime or any other
// thread exists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace sonavell::launcher {

struct FileRange {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Fills `into` with the bytes at `offset`; false when the file cannot give
// them all.
using ReadAt = std::function<bool(uint64_t offset, std::span<uint8_t> into)>;

// Where the bytes of the section named `name` lie in a little-endian ELF file
// (32- or 64-bit) of `fileSize` bytes. Nothing when the file is not such a
// file, holds no section of that name with contents, or any table or the
// section itself reaches past the end of the file. Files that keep their
// section count in the first section header (65280 sections or more) are
// not read: no program of ours has that many.
std::optional<FileRange> findElfSection(const ReadAt& readAt, uint64_t fileSize,
                                        std::string_view name);

}  // namespace sonavell::launcher
