// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server's sources as the server knows them: each by the stable
// name it keeps while it is there and again when it comes back (a sink's
// monitor is "<sink>.monitor"), beside the description it shows users,
// which two devices may share.
//
// Two ways to know them:
// - serverSources() asks the server now and waits for its answer (bounded as every wait for it, pulse_connection.h): for
//   opening a device, where the answer must be the server's of this moment.
// - watchedSources() reads what a watch keeps, without asking the server:
//   a connection of the watch's own subscribes to the server's changes of
//   its sources and of its default, and lists them again at each, on that
//   connection's loop thread. A device list reads it on the window thread,
//   which must not wait for a server that does not answer.
//
// Threading: serverSources() from any thread but a server connection's own;
// watchedSources() from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sonavell::audio {

struct ServerSource {
  std::string name;         // the server's stable name
  std::string description;  // as users see it; may repeat
  bool isDefault = false;   // the server's default source
};

// The server's sources in its order, which is the order they came in;
// nullopt when the server cannot be reached.
std::optional<std::vector<ServerSource>> serverSources();

// What the watch knows of the server's sources.
struct WatchedSources {
  enum class Known {
    notYet,       // nothing heard from the server since the watch began
    current,      // the server's sources as its last change left them
    unreachable,  // the server is gone, or refused the watch: not known now
  };
  Known known = Known::notYet;
  std::vector<ServerSource> sources;  // with Known::current only
};

// Starts the watch on first use, and waits for its first answer until
// `firstAnswerBy` at most (a server that answers at all lists its sources
// within milliseconds). Once that first answer came or the first caller's
// wait ended, no call waits: a slow server's list is known from its
// answer on, to whoever reads it then.
WatchedSources watchedSources(std::chrono::steady_clock::time_point firstAnswerBy);

}  // namespace sonavell::audio
