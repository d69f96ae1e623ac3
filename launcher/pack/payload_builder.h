// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Making payloads. The pieces are separate so that any field can be given a
// wrong value on purpose; makePayload() puts them together the right way.
//
// Threading: the packer's (or a test's) one thread; nothing here is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/payload_format.h"

namespace sonavell::launcher::pack {

struct File {
  std::string name;  // the record's name, a plain file name
  std::vector<uint8_t> content;
};

// One record: name, its 0, content size, content.
void appendRecord(std::vector<uint8_t>& out, std::string_view name,
                  std::span<const uint8_t> content);
std::vector<uint8_t> records(const std::vector<File>& files);

// One zlib stream of `data` at the best compression.
std::vector<uint8_t> compress(std::span<const uint8_t> data);

// The body before scrambling. An empty folder name stores the lone 0 that
// lets the folder number name the folder.
std::vector<uint8_t> body(std::string_view folderName, uint32_t blockSignature,
                          int32_t unpackedSize, std::span<const uint8_t> compressed);

// Header and scrambled body.
std::vector<uint8_t> payload(uint32_t signature, uint32_t folderNumber, const ScrambleKey& key,
                             std::vector<uint8_t> body);

std::vector<uint8_t> trailer(int32_t payloadLength, uint32_t signature = kSignature);

struct Request {
  uint32_t folderNumber = 0;
  std::string folderName;  // empty: the folder number names the folder
  ScrambleKey key{};
  std::vector<File> files;
};

// A well-formed payload, or nothing with `error` set when the request cannot
// make one the launcher accepts (a name that is not plain, no runtime record,
// sizes past the format's 32-bit fields).
std::optional<std::vector<uint8_t>> makePayload(const Request& request, std::string* error);

}  // namespace sonavell::launcher::pack
