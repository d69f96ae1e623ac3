// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/unpack.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <span>

#include "launcher/os.h"
#include "launcher/payload_format.h"
#include "platform/little_endian.h"

namespace sonavell::launcher {
namespace {

struct Body {
  std::string folder;
  std::span<const uint8_t> block;  // block signature onwards
};

// The folder name and what follows it, or nothing when the name has no end or
// would lead out of the temporary directory.
std::optional<Body> splitBody(std::span<const uint8_t> body, uint32_t folderNumber) {
  auto end = std::find(body.begin(), body.end(), uint8_t{0});
  if (end == body.end()) return std::nullopt;
  Body split;
  split.folder =
      end == body.begin() ? folderNameFromNumber(folderNumber) : std::string(body.begin(), end);
  if (!isPlainName(split.folder)) return std::nullopt;
  split.block = body.subspan(static_cast<size_t>(end - body.begin()) + 1);
  return split;
}

struct Inflated {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

// Sized to U exactly: a stream that would give more fails, one that gives
// less counts only what it gave.
Outcome<Inflated> inflateBlock(std::span<const uint8_t> compressed, int32_t unpackedSize) {
  Inflated out;
  out.bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(unpackedSize)]);
  if (!out.bytes)
    return {Failure::NoMemory, "unpacked data of " + std::to_string(unpackedSize) + " bytes"};
  uLongf produced = static_cast<uLongf>(unpackedSize);
  if (uncompress(out.bytes.get(), &produced, compressed.data(), compressed.size()) != Z_OK)
    return Failure::DecompressFailed;
  out.size = produced;
  return out;
}

struct Written {
  std::string runtimeName;           // as the last record naming it spells it; empty when none does
  std::span<const uint8_t> runtime;  // that record's content
  std::string runtimeNotWritten;
};

// Empty once the folder holds `content` as `name`; else why it could not be
// put there. What stood there before goes first when it is in the way (on a
// full disk its room is what ours needs), so a stale copy is never kept.
std::string putRuntime(os::PrivateFolder& folder, const std::string& name,
                       std::span<const uint8_t> content) {
  std::string cause;
  if (folder.holds(name, content) || folder.writeFile(name, content, &cause)) return {};
  folder.removeFile(name);
  if (folder.writeFile(name, content, &cause)) return {};
  return cause;
}

// Writes the records one after another. Where the folder may not run code,
// the runtime library is left for memory and not written.
Outcome<Written> writeRecords(std::span<const uint8_t> data, os::PrivateFolder& folder,
                              size_t folderPathLength, bool runtimeToFolder) {
  Written written;
  size_t at = 0;
  do {
    auto nameEnd = std::find(data.begin() + static_cast<ptrdiff_t>(at), data.end(), uint8_t{0});
    if (nameEnd == data.end()) return Failure::InvalidData;
    std::string name(data.begin() + static_cast<ptrdiff_t>(at), nameEnd);
    at = static_cast<size_t>(nameEnd - data.begin()) + 1;
    if (!isPlainName(name) || folderPathLength + name.size() >= os::pathLimit())
      return Failure::InvalidData;
    if (data.size() - at < 4) return Failure::InvalidData;
    const uint32_t size = loadU32(data, at);
    at += 4;
    if (size > data.size() - at) return Failure::InvalidData;

    // One already in place is left as it is; another file that cannot be
    // written is skipped.
    const std::span<const uint8_t> content = data.subspan(at, size);
    if (isRuntimeName(name))
      written = {name, content, runtimeToFolder ? putRuntime(folder, name, content) : ""};
    else if (!folder.holds(name, content))
      folder.writeFile(name, content, nullptr);
    at += size;
  } while (at < data.size());
  return written;
}

// The usual folder, or a fresh one beside it when what is there is not safely
// ours: a leftover must not block every later start.
std::optional<os::PrivateFolder> claimFolder(const std::string& usual, std::string* refused,
                                             std::string* noFresh) {
  if (auto folder = os::PrivateFolder::claim(usual, refused)) return folder;
  return os::PrivateFolder::makeFresh(usual, noFresh);
}

// Where the temporary folder may not run code: a file in memory, or else
// the user's own folders that may, each taken only when it is safely the
// user's as the temporary one is. When none serves, why each did not and
// what the user can change, as the reason the runtime is not loaded.
void placeRunnable(Unpacked& unpacked, const Written& written, const std::string& folderName) {
  std::string refused = unpacked.folder + ": may not run programs (mounted noexec)";
  std::string cause;
  if (auto inMemory = os::fileInMemory(written.runtimeName, written.runtime, &cause)) {
    unpacked.runtimePath = *inMemory;
    unpacked.runtimeInMemory = true;
    return;
  }
  refused += "; " + cause;
  for (const std::string& base : os::runnableDirectories()) {
    auto folder = os::PrivateFolder::claim(base + folderName, &cause);
    if (folder && !folder->allowsRunning())
      cause = folder->path() + ": may not run programs (mounted noexec)";
    else if (folder)
      cause = putRuntime(*folder, written.runtimeName, written.runtime);
    if (folder && cause.empty()) {
      unpacked.runtimePath = folder->path() + "/" + written.runtimeName;
      return;
    }
    refused += "; " + cause;
  }
  unpacked.runtimeNotWritten = refused + "; set TMPDIR to a folder that may run programs";
}

}  // namespace

Outcome<Unpacked> unpackPayload(std::vector<uint8_t> payload,
                                const std::string& temporaryDirectory) {
  if (payload.size() < kHeaderSize) return Failure::InvalidData;
  const uint32_t folderNumber = loadU32(payload, 4);
  const ScrambleKey key{payload[8], payload[9], payload[10], payload[11]};
  std::span<uint8_t> body = std::span(payload).subspan(kHeaderSize);
  scramble(body, key);

  auto split = splitBody(body, folderNumber);
  if (!split) return Failure::InvalidData;
  const std::string usualFolder = temporaryDirectory + split->folder;
  if (usualFolder.size() + 1 >= os::pathLimit()) return Failure::InvalidData;
  Unpacked unpacked;
  std::string noFresh;
  auto folder = claimFolder(usualFolder, &unpacked.folderRefused, &noFresh);
  if (!folder) return {Failure::NoTemporaryFolder, unpacked.folderRefused + "; " + noFresh};
  const std::string folderPath = folder->path() + "/";

  const std::span<const uint8_t> block = split->block;
  if (block.size() <= kBlockHeaderSize || loadU32(block, 0) != kBlockSignature ||
      loadI32(block, 4) <= 0)
    return Failure::InvalidData;
  auto inflated = inflateBlock(block.subspan(kBlockHeaderSize), loadI32(block, 4));
  std::vector<uint8_t>().swap(payload);
  if (!inflated) return {inflated.failure(), inflated.cause()};
  if (inflated->size == 0) return Failure::NoRuntimeRecord;

  unpacked.folder = folder->path();
  const bool runsHere = folder->allowsRunning();
  auto written = writeRecords(std::span(inflated->bytes.get(), inflated->size), *folder,
                              folderPath.size(), runsHere);
  if (!written) return written.failure();
  if (written->runtimeName.empty()) return Failure::NoRuntimeRecord;
  unpacked.runtimeNotWritten = written->runtimeNotWritten;
  if (runsHere)
    unpacked.runtimePath = folderPath + written->runtimeName;
  else
    placeRunnable(unpacked, *written, split->folder);
  return unpacked;
}

}  // namespace sonavell::launcher
