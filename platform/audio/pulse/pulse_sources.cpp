// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/pulse_sources.h"

#include "platform/audio/pulse/pulse_lease.h"

namespace sonavell::audio {

namespace {

struct Listing {
  PulseConnection* server;
  std::vector<ServerSource> sources;
  std::string defaultName;
  bool complete = false;
};

void onSource(pa_context*, const pa_source_info* info, int last, void* user) {
  auto* listing = static_cast<Listing*>(user);
  if (last != 0) {
    // A negative `last` is the server's refusal: the list is not whole.
    listing->complete = last > 0;
    listing->server->signal();
    return;
  }
  if (info == nullptr || info->name == nullptr) return;
  listing->sources.push_back({info->name, info->description != nullptr ? info->description : ""});
}

void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
  auto* listing = static_cast<Listing*>(user);
  if (info != nullptr && info->default_source_name != nullptr)
    listing->defaultName = info->default_source_name;
  listing->server->signal();
}

}  // namespace

std::optional<std::vector<ServerSource>> serverSources() {
  PulseLease server;
  // A listing is a short errand: it raises no connection's thread.
  if (!PulseLease::take(server, PulseRole::capture, ThreadPriority::low)) return std::nullopt;
  Listing listing{&*server, {}, {}};
  bool answered = false;
  {
    PulseConnection::Waiter waiter(*server);
    answered =
        waiter.finish(pa_context_get_server_info(server->context(), onServerInfo, &listing)) &&
        waiter.finish(pa_context_get_source_info_list(server->context(), onSource, &listing));
  }
  if (!answered || !listing.complete) return std::nullopt;
  for (ServerSource& source : listing.sources)
    source.isDefault = source.name == listing.defaultName;
  return listing.sources;
}

}  // namespace sonavell::audio
