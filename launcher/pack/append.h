// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a payload at the end of an executable.
//
// Threading: the packer's (or a test's) one thread; nothing here is shared.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sonavell::launcher::pack {

// Writes `executable`'s bytes, then `payload`, then its trailer, to `output`,
// executable by its owner and others as the input was. False with `error`
// set when a file cannot be read or written; `output` is then not left half
// written.
bool appendPayload(const std::string& executable, std::span<const uint8_t> payload,
                   const std::string& output, std::string* error);

// The same with the trailer given as bytes, for trailers made wrong on purpose.
bool appendBytes(const std::string& executable, std::span<const uint8_t> tail,
                 const std::string& output, std::string* error);

}  // namespace sonavell::launcher::pack
