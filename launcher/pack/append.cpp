// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/pack/append.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "launcher/pack/payload_builder.h"

namespace sonavell::launcher::pack {

bool appendBytes(const std::string& executable, std::span<const uint8_t> tail,
                 const std::string& output, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::ifstream in(executable, std::ios::binary);
  if (!in) return fail("cannot open " + executable);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + executable);
  struct stat st;
  if (stat(executable.c_str(), &st) != 0) return fail("cannot read " + executable);

  // Written beside the output and renamed over it, so a build that stops
  // halfway never leaves a truncated program behind.
  const std::string temp = output + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.write(reinterpret_cast<const char*>(tail.data()),
              static_cast<std::streamsize>(tail.size()));
    out.close();
    // A failed open, write or close leaves the stream failed, so this one test covers all three,
    // including data flushed only at close.
    if (!out) {
      std::remove(temp.c_str());
      return fail("cannot write " + temp);
    }
  }
  // Setting the mode before the rename means the output name appears with its permissions in
  // place. The mask drops the file-type bits: 0100755 becomes 0755.
  if (chmod(temp.c_str(), st.st_mode & 07777) != 0 ||
      std::rename(temp.c_str(), output.c_str()) != 0) {
    std::remove(temp.c_str());
    return fail("cannot write " + output);
  }
  return true;
}

bool appendPayload(const std::string& executable, std::span<const uint8_t> payload,
                   const std::string& output, std::string* error) {
  std::vector<uint8_t> tail(payload.begin(), payload.end());
  std::vector<uint8_t> end = trailer(static_cast<int32_t>(payload.size()));
  tail.insert(tail.end(), end.begin(), end.end());
  return appendBytes(executable, tail, output, error);
}

}  // namespace sonavell::launcher::pack
