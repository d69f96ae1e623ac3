// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/read_payload.h"

#include <array>
#include <new>
#include <string>

#include "launcher/os.h"
#include "launcher/payload_format.h"
#include "platform/little_endian.h"

namespace sonavell::launcher {

Outcome<std::vector<uint8_t>> readOwnPayload() {
  std::string cause;
  auto path = os::executablePath(&cause);
  if (!path) return {Failure::CantOpen, cause};
  auto file = os::ReadFile::open(*path, &cause);
  if (!file) return {Failure::CantOpen, cause};

  auto beforeTrailer = file->seekFromEnd(kTrailerSize);
  if (!beforeTrailer || *beforeTrailer < kMinPositionBeforeTrailer) return Failure::InvalidData;
  std::array<uint8_t, kTrailerSize> trailer;
  if (file->read(trailer) != trailer.size()) return {Failure::CantReadTrailer, file->lastCause()};
  const int32_t length = loadI32(trailer, 0);
  if (loadU32(trailer, 4) != kSignature || length < 4 ||
      static_cast<int64_t>(length) >= static_cast<int64_t>(*beforeTrailer))
    return Failure::InvalidData;

  std::vector<uint8_t> payload;
  try {
    payload.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return {Failure::NoMemory, "a payload of " + std::to_string(length) + " bytes"};
  }
  if (!file->seekFromEnd(payload.size() + kTrailerSize) || file->read(payload) != payload.size())
    return {Failure::CantReadPayload, file->lastCause()};
  if (loadU32(payload, 0) != kSignature) return Failure::CantReadPayload;
  return payload;
}

}  // namespace sonavell::launcher
