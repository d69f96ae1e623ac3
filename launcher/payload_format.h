// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The payload appended to the executable and the trailer that finds it.
//
//   ... executable ... | payload (L bytes) | L (i32) | signature (u32)
//
// The program as built carries payload and trailer as the contents of its
// ELF section kPayloadSection instead, where stripping the file keeps them;
// the trailer then ends where that section ends.
//
// Payload: signature (u32), folder number (u32), scramble key (4 bytes), then
// the scrambled body: folder name (NUL-terminated, a lone 0 when the folder
// number names the folder), block signature (u32), unpacked size U (i32), and
// one zlib stream that inflates to U bytes at most of file records:
// name (NUL-terminated), content size (u32), content.
//
// Threading: the launcher's one thread, before the runtime or any other
// thread exists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sonavell::launcher {

inline constexpr uint32_t kSignature = 0x829AB7A5;
inline constexpr uint32_t kBlockSignature = 0x033E0F0D;
inline constexpr size_t kTrailerSize = 8;
inline constexpr size_t kHeaderSize = 12;      // signature, folder number, key
inline constexpr size_t kBlockHeaderSize = 8;  // block signature, unpacked size
// A file too short to hold a program before its trailer cannot be ours.
inline constexpr uint64_t kMinPositionBeforeTrailer = 1000;
inline constexpr int32_t kInterfaceVersion = 1000;
inline constexpr const char* kEntryExport = "GetNewSock";
inline constexpr const char* kPayloadSection = ".sonavell.payload";

using ScrambleKey = std::array<uint8_t, 4>;

// Body byte k is XORed with key byte (k + 1) mod 4; applying it twice restores
// the bytes.
void scramble(std::span<uint8_t> body, const ScrambleKey& key);

// "E_N" and the number in upper-case hexadecimal without leading zeros.
std::string folderNameFromNumber(uint32_t number);

// A name that stays inside the folder it is joined to: not empty, not "." or
// "..", and holding no '/' or '\'.
bool isPlainName(std::string_view name);

// The runtime library's record: "krnln.fnr" or "krnln.fne", ASCII case ignored.
bool isRuntimeName(std::string_view name);

}  // namespace sonavell::launcher
