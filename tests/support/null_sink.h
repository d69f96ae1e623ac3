// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A null sink of a test's own on the test sound server (tools/services.sh),
// loaded with a name and a description and unloaded with the object: its
// monitor is a capture device that can be unplugged and plugged in again, as
// a USB microphone can, without touching the shared test_sink.
#pragma once

#include <string>

namespace sonavell::test {

class NullSink {
 public:
  NullSink(std::string sinkName, std::string description);
  ~NullSink();
  NullSink(const NullSink&) = delete;
  NullSink& operator=(const NullSink&) = delete;

  // Loads the module, again with the same name and description; false when
  // the server refused it.
  bool plugIn();
  // Unloads the module: the sink and its monitor are gone.
  bool unplug();
  bool pluggedIn() const { return !module_.empty(); }
  // The server was started again and its modules went with the old one:
  // loads the sink anew on it, without unloading the old module's index,
  // which there may be another module's. False when the server refused it.
  bool plugInAfterServerRestart();

  const std::string& sinkName() const { return sinkName_; }
  // The capture device's name: the server's description of the monitor.
  std::string monitor() const { return "Monitor of " + description_; }

 private:
  std::string sinkName_, description_, module_;
};

// Any module of the test sound server, loaded with its arguments (as
// `pactl load-module` takes them) and unloaded with the object: a remap sink
// over a null sink, say. A module the server refused is not loaded().
class ServerModule {
 public:
  explicit ServerModule(const std::string& arguments);
  ~ServerModule();
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;

  bool loaded() const { return !index_.empty(); }
  // The server's index of the module, empty when it was refused.
  const std::string& index() const { return index_; }

 private:
  std::string index_;
};

}  // namespace sonavell::test
