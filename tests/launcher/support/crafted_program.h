// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Programs made for the launcher tests: the real launcher (linked with the
// fixture image) followed by a payload built field by field with the packer's
// pieces, each field open to a wrong value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/pack/payload_builder.h"
#include "launcher/payload_format.h"
#include "run_program.h"

namespace sonavell::launcher::testing {

std::vector<uint8_t> readBytes(const std::string& path);
std::vector<uint8_t> bytesOf(std::string_view text);

// The test runtimes and the launcher, as built beside this suite.
struct BuiltPieces {
  static std::string launcher();
  static std::vector<uint8_t> runtimeA();  // prints "GetNewSock N" and "entry A ..."
  static std::vector<uint8_t> runtimeB();  // the same, as identity B
  static std::vector<uint8_t> nullRuntime();
  static std::vector<uint8_t> noExportRuntime();
};

struct PayloadRecipe {
  uint32_t signature = kSignature;
  uint32_t folderNumber = 0x1A2B;
  std::string folderName;  // empty: the number names the folder
  ScrambleKey key{0x5A, 0xC3, 0x19, 0x7E};
  uint32_t blockSignature = kBlockSignature;
  std::vector<uint8_t> data;                   // the unpacked records
  std::optional<int32_t> unpackedSize;         // default: data's size
  std::optional<std::vector<uint8_t>> stream;  // default: data compressed
};

std::vector<uint8_t> buildPayload(const PayloadRecipe& recipe);
// The payload followed by its correct trailer.
std::vector<uint8_t> withTrailer(std::vector<uint8_t> payload);

// A scratch folder per test: the crafted programs, their output, and the
// temporary directory they are started with. Removed with everything in it.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::filesystem::path root() const { return root_; }
  std::filesystem::path tmp() const { return root_ / "tmp"; }
  // The launcher with `tail` appended.
  std::string craft(const std::vector<uint8_t>& tail);
  // The launcher with `contents` as its payload section, as the build makes
  // the program.
  std::string craftWithSection(const std::vector<uint8_t>& contents);
  // Runs a tool to its end; its exit status.
  int runTool(const std::vector<std::string>& argv);
  // Starts a crafted program with TMPDIR set to tmp() and no display (plus
  // `extra`, which may give one).
  Finished launch(const std::string& program, Environment extra = {});
  Started launchInBackground(const std::string& program, Environment extra = {});
  // The same through a wrapper: `wrapper` followed by the program's path.
  Finished launchThrough(std::vector<std::string> wrapper, const std::string& program,
                         Environment extra = {});

 private:
  std::filesystem::path root_;
  int programs_ = 0, runs_ = 0;
};

}  // namespace sonavell::launcher::testing
