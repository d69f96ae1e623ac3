// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/null_sink.h"

#include <cstdio>
#include <cstdlib>

namespace sonavell::test {
namespace {

// Empty when the command cannot be started or prints nothing; stderr is not captured.
std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  return out;
}

}  // namespace

NullSink::NullSink(std::string sinkName, std::string description)
    : sinkName_(std::move(sinkName)), description_(std::move(description)) {
  plugIn();
}

NullSink::~NullSink() { unplug(); }

bool NullSink::plugIn() {
  if (pluggedIn()) return true;
  // pactl prints the new module's index.
  module_ =
      commandOutput("pactl load-module module-null-sink sink_name=" + sinkName_ +
                    " rate=48000 channels=2 sink_properties=device.description=" + description_);
  while (!module_.empty() && (module_.back() == '\n' || module_.back() == ' ')) module_.pop_back();
  return pluggedIn();
}

bool NullSink::plugInAfterServerRestart() {
  module_.clear();
  return plugIn();
}

bool NullSink::unplug() {
  if (!pluggedIn()) return true;
  const bool unloaded = std::system(("pactl unload-module " + module_).c_str()) == 0;
  // Cleared whatever pactl answered, so the next plugIn() loads a new module.
  module_.clear();
  return unloaded;
}

ServerModule::ServerModule(const std::string& arguments) {
  // pactl prints the new module's index, and nothing when it was refused.
  index_ = commandOutput("pactl load-module " + arguments);
  while (!index_.empty() && (index_.back() == '\n' || index_.back() == ' ')) index_.pop_back();
  if (index_.find_first_not_of("0123456789") != std::string::npos) index_.clear();
}

ServerModule::~ServerModule() {
  // A module left behind stays on the shared server for the next suite.
  if (loaded() && std::system(("pactl unload-module " + index_).c_str()) != 0)
    std::fprintf(stderr, "could not unload the server's module %s\n", index_.c_str());
}

}  // namespace sonavell::test
