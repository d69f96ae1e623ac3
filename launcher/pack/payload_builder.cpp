// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/pack/payload_builder.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/little_endian.h"

namespace sonavell::launcher::pack {

// A one-letter name with 3 bytes of content takes 1 + 1 + 4 + 3 = 9 bytes.
void appendRecord(std::vector<uint8_t>& out, std::string_view name,
                  std::span<const uint8_t> content) {
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  appendU32(out, static_cast<uint32_t>(content.size()));
  out.insert(out.end(), content.begin(), content.end());
}

std::vector<uint8_t> records(const std::vector<File>& files) {
  std::vector<uint8_t> out;
  for (const File& f : files) appendRecord(out, f.name, f.content);
  return out;
}

std::vector<uint8_t> compress(std::span<const uint8_t> data) {
  uLongf size = compressBound(data.size());
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), data.size(), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("zlib could not compress the records");
  // compressBound gave the worst case; compress2 has since set size to the bytes really written,
  // so the unused tail is cut off.
  out.resize(size);
  return out;
}

std::vector<uint8_t> body(std::string_view folderName, uint32_t blockSignature,
                          int32_t unpackedSize, std::span<const uint8_t> compressed) {
  std::vector<uint8_t> out(folderName.begin(), folderName.end());
  out.push_back(0);
  appendU32(out, blockSignature);
  appendI32(out, unpackedSize);
  out.insert(out.end(), compressed.begin(), compressed.end());
  return out;
}

std::vector<uint8_t> payload(uint32_t signature, uint32_t folderNumber, const ScrambleKey& key,
                             std::vector<uint8_t> body) {
  // Sized once and filled in place: GCC 12 at -O3 misreads an insert after
  // a small append as running past the first allocation (-Warray-bounds).
  std::vector<uint8_t> out(kHeaderSize + body.size());
  uint8_t* at = putU32(out.data(), signature);
  at = putU32(at, folderNumber);
  at = std::copy(key.begin(), key.end(), at);
  scramble(body, key);
  std::copy(body.begin(), body.end(), at);
  return out;
}

std::vector<uint8_t> trailer(int32_t payloadLength, uint32_t signature) {
  std::vector<uint8_t> out;
  appendI32(out, payloadLength);
  appendU32(out, signature);
  return out;
}

std::optional<std::vector<uint8_t>> makePayload(const Request& request, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // An empty name passes, since splitBody then derives the folder from the number.
  if (!request.folderName.empty() && !isPlainName(request.folderName))
    return fail("the folder name \"" + request.folderName + "\" is not a plain name");
  // The launcher reads lengths as signed 32-bit values, so a larger one would turn negative and be
  // refused.
  constexpr size_t kMax = std::numeric_limits<int32_t>::max();
  for (const File& f : request.files) {
    if (!isPlainName(f.name)) return fail("the file name \"" + f.name + "\" is not a plain name");
    if (f.content.size() > kMax) return fail(f.name + " is too large");
  }
  if (std::none_of(request.files.begin(), request.files.end(),
                   [](const File& f) { return isRuntimeName(f.name); }))
    return fail("no file is named krnln.fnr or krnln.fne: the launcher would find no runtime");

  std::vector<uint8_t> data = records(request.files);
  // Files that each fit can still exceed the limit together; this also keeps the cast below exact.
  if (data.size() > kMax) return fail("the files together are too large");
  std::vector<uint8_t> packed = payload(
      kSignature, request.folderNumber, request.key,
      body(request.folderName, kBlockSignature, static_cast<int32_t>(data.size()), compress(data)));
  if (packed.size() > kMax) return fail("the payload is too large");
  return packed;
}

}  // namespace sonavell::launcher::pack
