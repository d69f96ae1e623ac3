// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "crafted_program.h"

#include <stdlib.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "launcher/pack/append.h"

namespace sonavell::launcher::testing {

// Turns a chosen payload into a runnable program and starts it inside a scratch folder. A recipe
// becomes bytes in buildPayload, withTrailer can close them, and Scratch then either appends bytes
// to the launcher or has objcopy store them as a section. The path this gives goes to one of the
// launch methods, which start it with a TMPDIR inside the scratch folder. Two counters in Scratch
// keep the names of programs and of output files apart. A process started in the background must
// be waited for before its Scratch goes, because its output files are deleted with the folder.
std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> bytesOf(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string BuiltPieces::launcher() { return LAUNCHER_FIXTURE; }
std::vector<uint8_t> BuiltPieces::runtimeA() { return readBytes(RUNTIME_A); }
std::vector<uint8_t> BuiltPieces::runtimeB() { return readBytes(RUNTIME_B); }
std::vector<uint8_t> BuiltPieces::nullRuntime() { return readBytes(RUNTIME_NULL); }
std::vector<uint8_t> BuiltPieces::noExportRuntime() { return readBytes(RUNTIME_NO_EXPORT); }

// Each optional field replaces only its own step. With 10 bytes of data, a stream of 3 bytes and
// no unpackedSize, the payload holds the 3 bytes as given but still claims 10 unpacked ones.
std::vector<uint8_t> buildPayload(const PayloadRecipe& recipe) {
  const std::vector<uint8_t> stream = recipe.stream ? *recipe.stream : pack::compress(recipe.data);
  const int32_t unpacked =
      recipe.unpackedSize ? *recipe.unpackedSize : static_cast<int32_t>(recipe.data.size());
  return pack::payload(recipe.signature, recipe.folderNumber, recipe.key,
                       pack::body(recipe.folderName, recipe.blockSignature, unpacked, stream));
}

std::vector<uint8_t> withTrailer(std::vector<uint8_t> payload) {
  // Taken before the insert below, so the size in the trailer counts the payload without the
  // trailer.
  std::vector<uint8_t> end = pack::trailer(static_cast<int32_t>(payload.size()));
  payload.insert(payload.end(), end.begin(), end.end());
  return payload;
}

Scratch::Scratch() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so templ holds the real
  // path only after the call.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/launcher-test.XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a scratch folder");
  root_ = templ;
  std::filesystem::create_directory(tmp());
}

Scratch::~Scratch() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string Scratch::craft(const std::vector<uint8_t>& tail) {
  std::string path = (root_ / ("program-" + std::to_string(++programs_))).string();
  std::string error;
  if (!pack::appendBytes(BuiltPieces::launcher(), tail, path, &error))
    throw std::runtime_error(error);
  return path;
}

std::string Scratch::craftWithSection(const std::vector<uint8_t>& contents) {
  // The counter is shared with craft: a craft followed by this call leaves program-1, program-2
  // and section-2.
  const std::string n = std::to_string(++programs_);
  const std::string path = (root_ / ("program-" + n)).string();
  const std::string section = (root_ / ("section-" + n)).string();
  {
    // The inner block closes the stream, so the contents are flushed before objcopy opens the
    // file.
    std::ofstream out(section, std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()),
              static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + section);
  }
  const std::string name = kPayloadSection;
  // Given both an input and an output path, objcopy leaves the shared launcher as it was.
  if (runTool({OBJCOPY_TOOL, "--add-section", name + "=" + section, "--set-section-flags",
               name + "=contents,readonly", BuiltPieces::launcher(), path}) != 0)
    throw std::runtime_error("objcopy could not add the payload section to " + path);
  return path;
}

int Scratch::runTool(const std::vector<std::string>& argv) {
  Finished done = start(argv, {}, (root_ / ("tool-" + std::to_string(++runs_))).string()).wait();
  if (done.status != 0) std::cerr << argv[0] << ": " << done.err;
  return done.status;
}

namespace {
// A failure would wait for its message box to be dismissed on the test's display.
Environment withoutDisplay(Environment extra) {
  // emplace keeps a value the caller already put in extra; otherwise nullopt removes the inherited
  // variable.
  extra.emplace("DISPLAY", std::nullopt);
  extra.emplace("WAYLAND_DISPLAY", std::nullopt);
  return extra;
}
}  // namespace

Started Scratch::launchInBackground(const std::string& program, Environment extra) {
  extra.emplace("TMPDIR", tmp().string());
  return start(program, withoutDisplay(std::move(extra)),
               (root_ / ("run-" + std::to_string(++runs_))).string());
}

Finished Scratch::launchThrough(std::vector<std::string> wrapper, const std::string& program,
                                Environment extra) {
  // wrapper[0] becomes the program that is started, so it must be a path; an empty wrapper starts
  // the program directly.
  wrapper.push_back(program);
  extra.emplace("TMPDIR", tmp().string());
  return start(wrapper, withoutDisplay(std::move(extra)),
               (root_ / ("run-" + std::to_string(++runs_))).string())
      .wait();
}

Finished Scratch::launch(const std::string& program, Environment extra) {
  return launchInBackground(program, std::move(extra)).wait();
}

}  // namespace sonavell::launcher::testing
