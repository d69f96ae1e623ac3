// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/read_payload.h"

#include <array>
#include <new>
#include <string>

#include "launcher/elf_section.h"
#include "launcher/os.h"
#include "launcher/payload_format.h"
#include "platform/little_endian.h"

namespace sonavell::launcher {

namespace {

class OwnFile {
 public:
  OwnFile(os::ReadFile file, uint64_t size) : file_(std::move(file)), size_(size) {}
  uint64_t size() const { return size_; }
  // Fills `into` from `offset`; false when the file cannot give it all.
  bool readAt(uint64_t offset, std::span<uint8_t> into) {
    if (offset > size_ || into.size() > size_ - offset) return false;
    return file_.seekFromEnd(size_ - offset) && file_.read(into) == into.size();
  }
  std::string lastCause() const { return file_.lastCause(); }

 private:
  os::ReadFile file_;
  uint64_t size_;
};

// The payload whose trailer ends at `end`, lying wholly at or after `begin`:
// the file's end and start as the format has it, or its section's.
Outcome<std::vector<uint8_t>> payloadEndingAt(OwnFile& file, uint64_t begin, uint64_t end) {
  if (end < kTrailerSize) return Failure::InvalidData;
  const uint64_t beforeTrailer = end - kTrailerSize;
  if (beforeTrailer < kMinPositionBeforeTrailer) return Failure::InvalidData;
  std::array<uint8_t, kTrailerSize> trailer;
  if (!file.readAt(beforeTrailer, trailer)) return {Failure::CantReadTrailer, file.lastCause()};
  const int32_t length = loadI32(trailer, 0);
  if (loadU32(trailer, 4) != kSignature || length < 4 ||
      static_cast<int64_t>(length) >= static_cast<int64_t>(beforeTrailer) ||
      static_cast<uint64_t>(length) > beforeTrailer - begin)
    return Failure::InvalidData;

  std::vector<uint8_t> payload;
  try {
    payload.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return {Failure::NoMemory, "a payload of " + std::to_string(length) + " bytes"};
  }
  if (!file.readAt(beforeTrailer - payload.size(), payload))
    return {Failure::CantReadPayload, file.lastCause()};
  if (loadU32(payload, 0) != kSignature) return Failure::CantReadPayload;
  return payload;
}

bool trailerAtEnd(OwnFile& file) {
  std::array<uint8_t, kTrailerSize> trailer;
  return file.size() >= kTrailerSize && file.readAt(file.size() - kTrailerSize, trailer) &&
         loadU32(trailer, 4) == kSignature;
}

}  // namespace

Outcome<std::vector<uint8_t>> readOwnPayload() {
  std::string cause;
  auto path = os::executablePath(&cause);
  if (!path) return {Failure::CantOpen, cause};
  auto opened = os::ReadFile::open(*path, &cause);
  if (!opened) return {Failure::CantOpen, cause};
  auto size = opened->seekFromEnd(0);
  if (!size) return {Failure::CantReadTrailer, opened->lastCause()};
  OwnFile file(std::move(*opened), *size);

  // The payload appended after the program, as the format places it; a
  // program whose appended bytes a strip has cut off still has its payload,
  // with the same trailer, in a section of its own.
  if (!trailerAtEnd(file)) {
    auto section = findElfSection(
        [&](uint64_t offset, std::span<uint8_t> into) { return file.readAt(offset, into); },
        file.size(), kPayloadSection);
    if (section) return payloadEndingAt(file, section->offset, section->offset + section->size);
  }
  return payloadEndingAt(file, 0, file.size());
}

}  // namespace sonavell::launcher
