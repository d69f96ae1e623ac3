// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The packer: the payloads it makes unpack to the files it was given, it
// refuses requests the launcher could not start from, and its tool makes a
// program that starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "launcher/pack/payload_builder.h"
#include "launcher/unpack.h"
#include "support/crafted_program.h"

namespace sonavell::launcher::testing {
namespace {

namespace fs = std::filesystem;

// Calls unpackPayload in the test process itself, with no trailer and no executable around the
// payload.
TEST(Packer, PayloadUnpacksToTheFilesItWasGiven) {
  std::vector<uint8_t> big(200000);
  // i * 7 alone would repeat every 256 bytes; i / 300 shifts the pattern, so lost or swapped
  // pieces show. Byte 300, for example, is 2100 + 1 = 2101, stored as 53.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 300);
  pack::Request request;
  request.folderName = "rt";
  request.key = {0xDE, 0xAD, 0xBE, 0xEF};
  request.files = {{"KrnLn.Fne", bytesOf("runtime")}, {"big.bin", big}, {"empty", {}}};
  std::string error;
  auto payload = pack::makePayload(request, &error);
  ASSERT_TRUE(payload) << error;

  Scratch scratch;
  auto runtime = unpackPayload(*payload, scratch.tmp().string() + "/");
  ASSERT_TRUE(runtime) << message(runtime.failure());
  // The name KrnLn.Fne counts as a runtime despite its mixed case, and the path returned keeps
  // that spelling.
  EXPECT_EQ(runtime->runtimePath, (scratch.tmp() / "rt" / "KrnLn.Fne").string());
  for (const pack::File& f : request.files)
    EXPECT_EQ(readBytes(scratch.tmp() / "rt" / f.name), f.content) << f.name;
}

TEST(Packer, RefusesWhatTheLauncherCouldNotStartFrom) {
  struct Case {
    const char* name;
    pack::Request request;
    const char* says;
  };
  // Each request lists folder number, folder name, key and files. The files are empty because the
  // refusals rest on names alone; the last three entries include a runtime, so only the bad name
  // can be the cause.
  const Case cases[] = {
      {"no runtime", {0, "", {}, {{"a.txt", {}}}}, "no file is named krnln.fnr"},
      {"no files at all", {0, "", {}, {}}, "no file is named krnln.fnr"},
      {"a record name with a folder", {0, "", {}, {{"krnln.fnr", {}}, {"../x", {}}}}, "../x"},
      {"an empty record name", {0, "", {}, {{"krnln.fnr", {}}, {"", {}}}}, "not a plain name"},
      {"a folder name with a folder", {0, "a/b", {}, {{"krnln.fnr", {}}}}, "a/b"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pack::makePayload(c.request, &error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
}

// Runs the packing tool through a generated shell script. Each argument is put in single quotes,
// so spaces survive, but an argument must not hold a single quote itself. exec lets the tool
// replace the shell, so the status is the tool's own.
class PackTool : public ::testing::Test {
 protected:
  Finished pack(std::vector<std::string> args) {
    std::string script = (scratch.root() / "pack.sh").string();
    std::ofstream out(script);
    out << "#!/bin/sh\nexec '" << PACK_TOOL << "'";
    for (auto& a : args) out << " '" << a << "'";
    out << "\n";
    // Closing flushes the text and ends writing; Linux refuses to execute a file that is still
    // open for writing.
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    return run(script, {}, (scratch.root() / ("pack-" + std::to_string(++runs))).string());
  }
  Scratch scratch;
  int runs = 0;
};

TEST_F(PackTool, MakesAProgramThatStarts) {
  const fs::path runtime = scratch.root() / "runtime.so", program = scratch.root() / "program";
  {
    auto bytes = BuiltPieces::runtimeA();
    std::ofstream(runtime, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // The number 0x1A2B is what makes the folder E_N1A2B expected below, and the eight hex digits
  // give the four key bytes.
  Finished packed = pack({"--folder-number", "0x1A2B", "--key", "5AC3197E", "--executable",
                          BuiltPieces::launcher(), "--output", program.string(),
                          "krnln.fnr=" + runtime.string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  Finished started = scratch.launch(program.string());
  EXPECT_EQ(started.out, "GetNewSock 1000\nentry A version=1 window=launcher fixture image\n");
  EXPECT_EQ(started.status, 0) << started.err;
  EXPECT_TRUE(fs::exists(scratch.tmp() / "E_N1A2B" / "krnln.fnr"));
}

TEST_F(PackTool, RefusesBadArgumentsWithAReason) {
  const std::string runtime = BuiltPieces::launcher();  // any readable file
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // Status 2 marks bad arguments or an unreadable input file; status 1 appears when the arguments
  // are fine but the packer refuses the request, here for lack of a runtime. 0x100000000 is 2^32,
  // one more than a 32-bit folder number can hold.
  const Case cases[] = {
      {{"--key", "5AC3197E", "--payload-only", "p", "krnln.fnr=" + runtime}, 2, "folder"},
      {{"--folder-number", "1", "--key", "5AC3", "--payload-only", "p"}, 2, "--key"},
      {{"--folder-number", "0x100000000", "--key", "5AC3197E", "--payload-only", "p"},
       2,
       "--folder-number"},
      {{"--folder-number", "1", "--key", "5AC3197E", "krnln.fnr=" + runtime}, 2, "--payload-only"},
      {{"--folder-number", "1", "--key", "5AC3197E", "--payload-only", "p", "krnln.fnr=/no/such"},
       2,
       "cannot read"},
      {{"--folder-number", "1", "--key", "5AC3197E", "--payload-only", "p", "a.txt=" + runtime},
       1,
       "krnln.fnr"},
      {{"--bogus"}, 2, "unknown argument"},
  };
  for (const Case& c : cases) {
    Finished f = pack(c.args);
    EXPECT_EQ(f.status, c.status) << c.args[0] << " " << f.err;
    EXPECT_NE(f.err.find(c.says), std::string::npos) << f.err;
  }
}

}  // namespace
}  // namespace sonavell::launcher::testing
