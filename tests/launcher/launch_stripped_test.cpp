// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A program whose payload is in its section starts after each thing a
// distribution's tools do to an installed program: strip in its forms,
// dh_strip's split of the debug symbols, dwz. The launcher is the real one,
// the tools the machine's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/elf_section.h"
#include "launcher/failure.h"
#include "launcher/pack/append.h"
#include "support/crafted_program.h"

namespace sonavell::launcher::testing {
namespace {

const std::string kStartedA = "GetNewSock 1000\nentry A version=1 window=launcher fixture image\n";

PayloadRecipe runtimeRecipe(const std::vector<uint8_t>& runtime) {
  PayloadRecipe recipe;
  pack::appendRecord(recipe.data, "krnln.fnr", runtime);
  return recipe;
}

// What a tool does to the file, as commands over {program} and {debug}.
struct ToolCase {
  const char* name;
  std::vector<std::vector<std::string>> commands;
  bool needsDebugInfo = false;
};

const ToolCase kTools[] = {
    {"as built", {}},
    {"strip --strip-unneeded", {{STRIP_TOOL, "--strip-unneeded", "{program}"}}},
    {"strip --strip-all", {{STRIP_TOOL, "--strip-all", "{program}"}}},
    // dh_strip on an executable: the symbols split off, the file stripped of
    // them and of its notes, and linked to the symbols' file.
    {"dh_strip",
     {{OBJCOPY_TOOL, "--only-keep-debug", "--compress-debug-sections", "{program}", "{debug}"},
      {STRIP_TOOL, "--remove-section=.comment", "--remove-section=.note", "{program}"},
      {OBJCOPY_TOOL, "--add-gnu-debuglink", "{debug}", "{program}"}}},
    {"dwz", {{DWZ_TOOL, "{program}"}}, true},
    {"dwz, then strip --strip-unneeded",
     {{DWZ_TOOL, "{program}"}, {STRIP_TOOL, "--strip-unneeded", "{program}"}}, true},
};

bool hasDebugInfo(const std::string& path) {
  const std::vector<uint8_t> file = readBytes(path);
  return findElfSection(
             [&](uint64_t offset, std::span<uint8_t> into) {
               if (offset > file.size() || into.size() > file.size() - offset) return false;
               std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), into.size(),
                           into.begin());
               return true;
             },
             file.size(), ".debug_info")
      .has_value();
}

class StrippedProgram : public ::testing::TestWithParam<ToolCase> {};

std::vector<std::string> expand(std::vector<std::string> command, const std::string& program,
                                const std::string& debug) {
  for (std::string& arg : command) {
    if (arg == "{program}") arg = program;
    if (arg == "{debug}") arg = debug;
  }
  return command;
}

TEST_P(StrippedProgram, StartsItsRuntime) {
  const ToolCase& tool = GetParam();
  Scratch scratch;
  if (tool.needsDebugInfo) {
    if (!hasDebugInfo(BuiltPieces::launcher()))
      GTEST_SKIP() << "the launcher was built without debug information, which dwz needs";
    // The launcher alone, without a payload section: where dwz cannot read
    // the compiler's debug information at all (dwz 0.15 and clang 14's
    // DWARF 5), it has nothing to say about the payload.
    const std::string plain = (scratch.root() / "plain-launcher").string();
    std::filesystem::copy_file(BuiltPieces::launcher(), plain);
    if (scratch.runTool({DWZ_TOOL, plain}) != 0)
      GTEST_SKIP() << "dwz cannot process this build's debug information, payload or not";
  }
  const std::string program =
      scratch.craftWithSection(withTrailer(buildPayload(runtimeRecipe(BuiltPieces::runtimeA()))));
  const std::string debug = program + ".debug";
  for (const auto& command : tool.commands)
    ASSERT_EQ(scratch.runTool(expand(command, program, debug)), 0) << command[0];

  Finished run = scratch.launch(program);
  EXPECT_EQ(run.out, kStartedA);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(DistributionTools, StrippedProgram, ::testing::ValuesIn(kTools),
                         [](const auto& info) {
                           std::string name;
                           for (char c : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// A payload appended after the image is where the format puts it, and wins
// over the section's.
TEST(PayloadSection, AnAppendedPayloadIsTakenFirst) {
  Scratch scratch;
  const std::string inSection =
      scratch.craftWithSection(withTrailer(buildPayload(runtimeRecipe(BuiltPieces::runtimeB()))));
  const std::string both = (scratch.root() / "both").string();
  std::string error;
  ASSERT_TRUE(pack::appendBytes(
      inSection, withTrailer(buildPayload(runtimeRecipe(BuiltPieces::runtimeA()))), both, &error))
      << error;
  Finished run = scratch.launch(both);
  EXPECT_EQ(run.out, kStartedA);
  EXPECT_EQ(run.status, 0) << run.err;
}

// The section's trailer is judged as the file's would be, and the payload it
// points to must lie inside the section.
TEST(PayloadSection, AMalformedSectionIsInvalidData) {
  std::vector<uint8_t> good = withTrailer(buildPayload(runtimeRecipe(BuiltPieces::runtimeA())));
  auto withLength = [&](int32_t length) {
    std::vector<uint8_t> bytes = good;
    std::vector<uint8_t> end = pack::trailer(length);
    std::copy(end.begin(), end.end(), bytes.end() - 8);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> contents;
  };
  const Case cases[] = {
      {"a length one past the section", withLength(static_cast<int32_t>(good.size() - 7))},
      {"a length below 4", withLength(3)},
      {"a wrong signature", [&] {
         std::vector<uint8_t> bytes = good;
         bytes.back() ^= 0xFF;
         return bytes;
       }()},
      {"shorter than a trailer", bytesOf("1234567")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    Finished run = scratch.launch(scratch.craftWithSection(c.contents));
    EXPECT_EQ(run.err, "Error: " + std::string(message(Failure::InvalidData)) + "\n");
    EXPECT_EQ(run.status, 1);
  }
}

}  // namespace
}  // namespace sonavell::launcher::testing
