// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// sonavell-pack: makes a payload from files and appends it to an executable.
//
//   sonavell-pack (--folder-number N | --folder-name NAME) --key HHHHHHHH
//                 (--executable IN --output OUT | --payload-only OUT |
//                  --section-only OUT)
//                 RECORD=FILE ...
//
// The key is eight hexadecimal digits, its four bytes in stored order.
// RECORD is the name the file is unpacked under (krnln.fnr for the runtime).
// --payload-only writes the bare payload, without an executable or trailer.
// --section-only writes the payload and its trailer: the contents of the
// program's payload section (objcopy --add-section puts them in).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "launcher/pack/append.h"
#include "launcher/pack/payload_builder.h"

namespace pack = sonavell::launcher::pack;

namespace {

int usage(const std::string& why) {
  std::cerr << "sonavell-pack: " << why << "\n"
            << "usage: sonavell-pack (--folder-number N | --folder-name NAME) --key HHHHHHHH\n"
            << "                     (--executable IN --output OUT | --payload-only OUT |\n"
            << "                      --section-only OUT)\n"
            << "                     RECORD=FILE ...\n";
  return 2;
}

// Base 0 lets strtoull choose the base from the prefix: "16" and "0x10" both give 16, while "010"
// is octal and gives 8. A leading minus is refused up front because strtoull would accept it and
// wrap the value. `out` changes only on success.
bool parseNumber(const std::string& text, uint32_t& out) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// The digits are checked first, so std::stoul gets two valid hex digits each time and cannot
// throw. Pairs become bytes in the order written: "0A1B2C3D" gives 0x0A, 0x1B, 0x2C, 0x3D.
bool parseKey(const std::string& text, sonavell::launcher::ScrambleKey& key) {
  if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  for (size_t i = 0; i < 4; ++i)
    key[i] = static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
  return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end of the file is the normal way out, even for an empty file, so only bad()
  // counts as a failed read.
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  pack::Request request;
  bool haveFolder = false, haveKey = false;
  std::string executable, output, payloadOnly, sectionOnly;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--folder-number") {
      if (haveFolder || !value(v) || !parseNumber(v, request.folderNumber))
        return usage("--folder-number needs one number (decimal or 0x hexadecimal)");
      haveFolder = true;
    } else if (arg == "--folder-name") {
      if (haveFolder || !value(request.folderName) || request.folderName.empty())
        return usage("--folder-name needs one non-empty name");
      haveFolder = true;
    } else if (arg == "--key") {
      if (!value(v) || !parseKey(v, request.key)) return usage("--key needs eight hex digits");
      haveKey = true;
    } else if (arg == "--executable") {
      if (!value(executable)) return usage("--executable needs a path");
    } else if (arg == "--output") {
      if (!value(output)) return usage("--output needs a path");
    } else if (arg == "--payload-only") {
      if (!value(payloadOnly)) return usage("--payload-only needs a path");
    } else if (arg == "--section-only") {
      if (!value(sectionOnly)) return usage("--section-only needs a path");
    } else if (auto eq = arg.find('='); eq != std::string::npos && eq > 0 && arg[0] != '-') {
      pack::File file{arg.substr(0, eq), {}};
      if (!readFile(arg.substr(eq + 1), file.content))
        return usage("cannot read " + arg.substr(eq + 1));
      request.files.push_back(std::move(file));
    } else {
      return usage("unknown argument " + arg);
    }
  }
  if (!haveFolder || !haveKey) return usage("the folder and the key are required");
  const int outputs = !payloadOnly.empty() + !sectionOnly.empty() +
                      !(executable.empty() || output.empty());
  if (outputs != 1)
    return usage("give either --executable and --output, --payload-only or --section-only");

  std::string error;
  auto payload = pack::makePayload(request, &error);
  if (!payload) {
    std::cerr << "sonavell-pack: " << error << "\n";
    return 1;
  }
  if (!sectionOnly.empty()) {
    std::vector<uint8_t> end = pack::trailer(static_cast<int32_t>(payload->size()));
    payload->insert(payload->end(), end.begin(), end.end());
    payloadOnly = sectionOnly;
  }
  if (!payloadOnly.empty()) {
    std::ofstream out(payloadOnly, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(payload->data()),
              static_cast<std::streamsize>(payload->size()));
    out.close();
    if (!out) {
      std::cerr << "sonavell-pack: cannot write " << payloadOnly << "\n";
      return 1;
    }
    return 0;
  }
  if (!pack::appendPayload(executable, *payload, output, &error)) {
    std::cerr << "sonavell-pack: " << error << "\n";
    return 1;
  }
  return 0;
}
