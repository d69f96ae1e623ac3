// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a payload, unscrambled, inflated and
// unpacked into a scratch temporary directory that is emptied after each
// input. Nothing is ever loaded. The same bytes are also read as the
// program's own file, whose section table leads to the payload section.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/elf_section.h"
#include "launcher/payload_format.h"
#include "launcher/unpack.h"

namespace {

std::filesystem::path scratch;

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/launcher-fuzz.XXXXXX";
  if (!mkdtemp(templ.data())) abort();
  scratch = templ;
  atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto section = sonavell::launcher::findElfSection(
      [&](uint64_t offset, std::span<uint8_t> into) {
        if (offset > size || into.size() > size - offset) return false;
        std::copy_n(data + offset, into.size(), into.begin());
        return true;
      },
      size, sonavell::launcher::kPayloadSection);
  if (section && (section->offset > size || section->size > size - section->offset)) abort();
  sonavell::launcher::unpackPayload(std::vector<uint8_t>(data, data + size),
                                    scratch.string() + "/");
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(scratch, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  return 0;
}
