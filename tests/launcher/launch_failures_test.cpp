// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every way a start can fail, each a real launcher with a payload made wrong
// in one field: the one line on standard error and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "launcher/failure.h"
#include "platform/little_endian.h"
#include "support/crafted_program.h"

namespace sonavell::launcher::testing {
namespace {

// Starts a real launcher once for each malformed tail and compares its standard error, standard
// output and exit status. Most cases take a good recipe, change one field and let buildPayload and
// withTrailer assemble the rest, so the launcher gets as far as that field before it fails. Bodies
// that break off too early for a recipe are written by hand. A table drives the single failures; a
// second test covers names that lead out of the folder and also looks at what was left on disk.
std::vector<uint8_t> runtimeRecords() {
  std::vector<uint8_t> data;
  pack::appendRecord(data, "krnln.fnr", BuiltPieces::runtimeA());
  return data;
}

// A recipe that holds only the runtime library and keeps its other defaults; cases change one
// field of it.
PayloadRecipe good() {
  PayloadRecipe recipe;
  recipe.data = runtimeRecords();
  return recipe;
}

// Puts a hand-written body behind a valid signature, number and key, for bodies that stop before
// their block header is complete.
std::vector<uint8_t> rawPayload(std::vector<uint8_t> body) {
  return pack::payload(kSignature, 0x1A2B, {1, 2, 3, 4}, std::move(body));
}

// Also the position of a trailer that follows the launcher directly. For a launcher of 50000
// bytes, a stated length of 50000 would start the payload at byte 0 and is refused as invalid.
// With 49999 it starts at byte 1, where the length is accepted but no payload signature is found.
uint64_t launcherSize() { return std::filesystem::file_size(BuiltPieces::launcher()); }

struct FailureCase {
  const char* name;
  // A function, so that payloads and the built libraries are fetched when the case runs and not
  // while this table is initialised at program start.
  std::function<std::vector<uint8_t>()> tail;  // what follows the launcher
  Failure expected;
  // The cause after the runtime library's path, for a failure the system
  // or the loader explains; none for a malformed payload.
  const char* causeAfterRuntimePath = nullptr;
};

const FailureCase kCases[] = {
    // The trailer.
    {"trailer signature wrong",
     [] {
       // The payload itself is good; only one bit of the trailer's signature is flipped.
       auto p = buildPayload(good());
       auto t = pack::trailer(static_cast<int32_t>(p.size()), kSignature ^ 1);
       p.insert(p.end(), t.begin(), t.end());
       return p;
     },
     Failure::InvalidData},
    {"length 3", [] { return pack::trailer(3); }, Failure::InvalidData},
    {"length negative", [] { return pack::trailer(-12); }, Failure::InvalidData},
    {"length equal to the position before the trailer",
     [] { return pack::trailer(static_cast<int32_t>(launcherSize())); }, Failure::InvalidData},
    {"length one below the position before the trailer",
     [] { return pack::trailer(static_cast<int32_t>(launcherSize() - 1)); },
     Failure::CantReadPayload},
    // The payload's header.
    {"first field not the signature",
     [] {
       auto recipe = good();
       // The trailer is right here, so the launcher does reach the payload and fails on its first
       // field. That gives another failure than a wrong trailer does.
       recipe.signature = 0x12345678;
       return withTrailer(buildPayload(recipe));
     },
     Failure::CantReadPayload},
    {"length 4: the signature alone",
     [] {
       std::vector<uint8_t> p;
       appendU32(p, kSignature);
       return withTrailer(p);
     },
     Failure::InvalidData},
    {"length 11: header cut short",
     [] {
       std::vector<uint8_t> p;
       appendU32(p, kSignature);
       // 4 bytes of signature and 7 more make 11, one short of the 12 that signature, number and
       // key need.
       p.insert(p.end(), 7, 0);
       return withTrailer(p);
     },
     Failure::InvalidData},
    // The body.
    {"folder name without its 0", [] { return withTrailer(rawPayload(bytesOf("rtxyz"))); },
     Failure::InvalidData},
    {"body ends inside the block header",
     [] {
       // After the folder name "rt" and its 0 only three bytes remain, too few for the block's
       // signature and unpacked size.
       return withTrailer(rawPayload({'r', 't', 0, 0x0D, 0x0F, 0x3E}));
     },
     Failure::InvalidData},
    {"block signature wrong",
     [] {
       auto recipe = good();
       recipe.blockSignature = kBlockSignature + 1;
       return withTrailer(buildPayload(recipe));
     },
     Failure::InvalidData},
    {"unpacked size 0",
     [] {
       auto recipe = good();
       recipe.unpackedSize = 0;
       return withTrailer(buildPayload(recipe));
     },
     Failure::InvalidData},
    {"unpacked size negative",
     [] {
       auto recipe = good();
       recipe.unpackedSize = -1;
       return withTrailer(buildPayload(recipe));
     },
     Failure::InvalidData},
    {"no compressed byte",
     [] {
       auto recipe = good();
       // A stream that is set but empty means no compressed bytes at all; a stream left unset is
       // made from `data`.
       recipe.stream = std::vector<uint8_t>{};
       return withTrailer(buildPayload(recipe));
     },
     Failure::InvalidData},
    // Inflating.
    {"Adler-32 mismatch",
     [] {
       auto recipe = good();
       recipe.stream = pack::compress(recipe.data);
       // A zlib stream ends with its Adler-32, so a bit flipped in the last byte leaves the
       // compressed data intact and only the checksum wrong.
       recipe.stream->back() ^= 0x01;
       return withTrailer(buildPayload(recipe));
     },
     Failure::DecompressFailed},
    {"stream longer than the unpacked size",
     [] {
       auto recipe = good();
       // One byte less than the records really take, so the output does not fit the stated size.
       recipe.unpackedSize = static_cast<int32_t>(recipe.data.size() - 1);
       return withTrailer(buildPayload(recipe));
     },
     Failure::DecompressFailed},
    {"stream cut short",
     [] {
       auto recipe = good();
       recipe.stream = pack::compress(recipe.data);
       recipe.stream->resize(recipe.stream->size() / 2);
       return withTrailer(buildPayload(recipe));
     },
     Failure::DecompressFailed},
    {"not a zlib stream",
     [] {
       auto recipe = good();
       recipe.stream = bytesOf("this is no zlib stream");
       return withTrailer(buildPayload(recipe));
     },
     Failure::DecompressFailed},
    // The records.
    {"nothing inflated",
     [] {
       PayloadRecipe recipe;
       // The stream is valid but inflates to nothing although 64 bytes are stated. Ending below
       // the stated size is no inflate failure, so the launcher goes on and finds no runtime
       // record.
       recipe.unpackedSize = 64;
       return withTrailer(buildPayload(recipe));
     },
     Failure::NoRuntimeRecord},
    {"no runtime record",
     [] {
       PayloadRecipe recipe;
       // A working library under a name that differs in its last letter: the name decides, not the
       // content.
       pack::appendRecord(recipe.data, "krnln.fnd", BuiltPieces::runtimeA());
       return withTrailer(buildPayload(recipe));
     },
     Failure::NoRuntimeRecord},
    {"record name without its 0",
     [] {
       PayloadRecipe recipe;
       recipe.data = bytesOf("krnln.fnr");
       return withTrailer(buildPayload(recipe));
     },
     Failure::InvalidData},
    {"record size field cut short",
     [] {
       PayloadRecipe recipe;
       // The name "k" with its 0, then only two of the size's four bytes.
       recipe.data = {'k', 0, 5, 0};
       return withTrailer(buildPayload(recipe));
     },
     Failure::InvalidData},
    {"record content past the end",
     [] {
       PayloadRecipe recipe;
       // The size says 11 bytes; 10 follow.
       recipe.data = {'k', 0, 11, 0, 0, 0, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
       return withTrailer(buildPayload(recipe));
     },
     Failure::InvalidData},
    {"record size beyond 2 GiB",
     [] {
       PayloadRecipe recipe;
       // Four FF bytes are 4294967295 as an unsigned number and -1 as a signed one; both readings
       // have to be refused.
       recipe.data = {'k', 0, 0xFF, 0xFF, 0xFF, 0xFF, 'x'};
       return withTrailer(buildPayload(recipe));
     },
     Failure::InvalidData},
    // The runtime library.
    {"runtime file no library",
     [] {
       PayloadRecipe recipe;
       pack::appendRecord(recipe.data, "krnln.fnr", bytesOf("plain text, no ELF"));
       return withTrailer(buildPayload(recipe));
     },
     Failure::RuntimeNotLoaded, ": file too short"},
    {"runtime without GetNewSock",
     [] {
       PayloadRecipe recipe;
       // This library does load, so the failure comes from the symbol lookup after it.
       pack::appendRecord(recipe.data, "krnln.fnr", BuiltPieces::noExportRuntime());
       return withTrailer(buildPayload(recipe));
     },
     Failure::RuntimeNoExport, ": undefined symbol: GetNewSock"},
    {"GetNewSock gives null",
     [] {
       PayloadRecipe recipe;
       pack::appendRecord(recipe.data, "krnln.fnr", BuiltPieces::nullRuntime());
       return withTrailer(buildPayload(recipe));
     },
     Failure::RuntimeNullEntry, ": no entry for interface 1000"},
};

TEST(LaunchFailures, EachPrintsItsOneLineAndExitsWithStatus1) {
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    Finished run = scratch.launch(scratch.craft(c.tail()));
    const std::string runtime = (scratch.tmp() / "E_N1A2B" / "krnln.fnr").string();
    const std::string cause =
        c.causeAfterRuntimePath ? " (" + runtime + c.causeAfterRuntimePath + ")" : "";
    // The text comes from message(), so this checks which failure is reported; the next test
    // spells out the wording for invalid data.
    EXPECT_EQ(run.err, "Error: " + std::string(message(c.expected)) + cause + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

// Record and folder names that would lead out of the folder, and paths past
// the platform's limit: the payload is refused before anything of that
// record is written.
TEST(LaunchFailures, NamesThatLeaveTheFolderAreRefused) {
  // Longer than Linux's PATH_MAX of 4096 even before the folder's path is added.
  const std::string tooLong(4100, 'n');
  const std::string recordNames[] = {"", ".", "..", "../escaped", "sub/escaped", "a\\b", tooLong};
  for (const std::string& name : recordNames) {
    SCOPED_TRACE("record \"" + name.substr(0, 20) + "\"");
    Scratch scratch;
    PayloadRecipe recipe;
    // The bad record stands between two good ones. The first shows that records are written as
    // they are reached, and the runtime library after it must never appear.
    pack::appendRecord(recipe.data, "before.txt", bytesOf("written"));
    pack::appendRecord(recipe.data, name, bytesOf("must not be written"));
    pack::appendRecord(recipe.data, "krnln.fnr", BuiltPieces::runtimeA());
    Finished run = scratch.launch(scratch.craft(withTrailer(buildPayload(recipe))));
    EXPECT_EQ(run.err, "Error: Invalid data in the file!\n");
    EXPECT_EQ(run.status, 1);
    const auto folder = scratch.tmp() / "E_N1A2B";
    EXPECT_EQ(readText(folder / "before.txt"), "written");
    // "../escaped" would land here, one level above the payload's folder.
    EXPECT_FALSE(std::filesystem::exists(scratch.tmp() / "escaped"));
    EXPECT_FALSE(std::filesystem::exists(folder / "krnln.fnr"));
    // Counting the entries also catches a leftover under a name not asked for above, such as a
    // directory "sub".
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1u) << "only the record before the bad one";
  }

  const std::string folderNames[] = {".", "..", "a/b", "a\\b", std::string(4100, 'f')};
  for (const std::string& name : folderNames) {
    SCOPED_TRACE("folder \"" + name.substr(0, 20) + "\"");
    Scratch scratch;
    PayloadRecipe recipe = good();
    recipe.folderName = name;
    Finished run = scratch.launch(scratch.craft(withTrailer(buildPayload(recipe))));
    EXPECT_EQ(run.err, "Error: Invalid data in the file!\n");
    EXPECT_EQ(run.status, 1);
    // A bad folder name is refused before any record is handled, so not even an empty folder may
    // remain.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.tmp()));
  }
}

}  // namespace
}  // namespace sonavell::launcher::testing
