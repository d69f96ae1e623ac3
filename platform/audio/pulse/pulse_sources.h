// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server's sources as the server knows them: each by the stable
// name it keeps while it is there and again when it comes back (a sink's
// monitor is "<sink>.monitor"), beside the description it shows users,
// which two devices may share.
//
// Threading: from any thread but a server connection's own; it waits for
// the server's answer.
#pragma once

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

}  // namespace sonavell::audio
