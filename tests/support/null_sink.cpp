// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/null_sink.h"

#include <cstdio>
#include <cstdlib>

namespace sonavell::test {
namespace {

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

bool NullSink::unplug() {
  if (!pluggedIn()) return true;
  const bool unloaded = std::system(("pactl unload-module " + module_).c_str()) == 0;
  module_.clear();
  return unloaded;
}

}  // namespace sonavell::test
