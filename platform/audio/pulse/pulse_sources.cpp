// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse/pulse_sources.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio/pulse/pulse_lease.h"

namespace sonavell::audio {

namespace {

using Clock = std::chrono::steady_clock;

// Marks the default among `sources` by the server's name for it.
void markDefault(std::vector<ServerSource>& sources, const std::string& defaultName) {
  for (ServerSource& source : sources) source.isDefault = source.name == defaultName;
}

ServerSource sourceOf(const pa_source_info& info) {
  return {info.name, info.description != nullptr ? info.description : ""};
}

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
  listing->sources.push_back(sourceOf(*info));
}

void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
  auto* listing = static_cast<Listing*>(user);
  if (info != nullptr && info->default_source_name != nullptr)
    listing->defaultName = info->default_source_name;
  listing->server->signal();
}

// Lets an operation run on without waiting for it.
void forget(pa_operation* operation) {
  if (operation != nullptr) pa_operation_unref(operation);
}

// The watch (pulse_sources.h). A keeper thread holds one connection of the
// watch's own at a time; its loop thread lists the sources again at each
// change the server tells of, and the keeper makes a new connection when
// the one it holds ends (the server went away, or was restarted).
class SourceWatch {
 public:
  // Never destroyed: its threads may outlive every static object, and the
  // program ends without waiting for a server that may not answer.
  static SourceWatch& instance() {
    static SourceWatch* watch = new SourceWatch;
    return *watch;
  }

  WatchedSources read(Clock::time_point firstAnswerBy) {
    std::unique_lock lock(mutex_);
    if (!started_) {
      started_ = true;
      firstAnswerBy_ = firstAnswerBy;
      std::thread([this] { keep(); }).detach();
    }
    // Only the first answer is waited for, and only until the first
    // caller's bound: a server stalled from the start, or one stopped
    // after it was seen to answer, keeps the list unknown, and every later
    // read answers at once.
    const auto unknown = [&] { return known_.known == WatchedSources::Known::notYet; };
    changed_.wait_until(lock, std::min(firstAnswerBy, firstAnswerBy_), [&] { return !unknown(); });
    return known_;
  }

 private:
  // How often the keeper looks whether its connection ended, and waits
  // before it tries again where no server answered: a server started again
  // is listed within about this much.
  static constexpr auto lookEvery = std::chrono::milliseconds(250);

  void keep();
  bool watchOn(PulseConnection& connection);
  void tell(WatchedSources known);

  // On the connection's loop thread (or the keeper's, holding its lock).
  void relist();
  void listed();
  static void onChange(pa_context*, pa_subscription_event_type_t, uint32_t, void* self);
  static void onWatchedServer(pa_context*, const pa_server_info* info, void* self);
  static void onWatchedSource(pa_context*, const pa_source_info* info, int last, void* self);

  std::mutex mutex_;
  std::condition_variable changed_;  // with mutex_: known_ changed
  bool started_ = false;             // guarded by mutex_
  Clock::time_point firstAnswerBy_;  // guarded by mutex_
  WatchedSources known_;             // guarded by mutex_

  // Under the watched connection's lock.
  PulseConnection* connection_ = nullptr;
  bool listing_ = false;  // a listing is on its way
  bool again_ = false;    // a change came while it was: list once more after it
  bool serverTold_ = false, sourcesTold_ = false, refused_ = false;
  std::vector<ServerSource> pending_;
  std::string pendingDefault_;
};

void SourceWatch::keep() {
  for (;;) {
    auto connection = std::make_unique<PulseConnection>();
    // The keeper's own errand: no connection's thread is raised for it.
    if (connection->start("sonavell-sources", ThreadPriority::low)) {
      const bool watching = watchOn(*connection);
      connection->unlock();
      if (watching) {
        std::unique_lock lock(mutex_);
        while (!connection->failed()) changed_.wait_for(lock, lookEvery);
      }
    }
    // Stopped without mutex_: a callback ending meanwhile takes it.
    connection->stop();
    connection.reset();
    tell({WatchedSources::Known::unreachable, {}});
    std::this_thread::sleep_for(lookEvery);
  }
}

bool SourceWatch::watchOn(PulseConnection& connection) {
  connection_ = &connection;
  listing_ = again_ = false;
  pa_context* context = connection.context();
  pa_context_set_subscribe_callback(context, onChange, this);
  const auto facilities =
      static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
  pa_operation* subscribed = pa_context_subscribe(context, facilities, nullptr, nullptr);
  if (subscribed == nullptr) return false;
  pa_operation_unref(subscribed);
  // Listed after subscribing, so no change falls between the two.
  relist();
  return true;
}

void SourceWatch::tell(WatchedSources known) {
  std::lock_guard lock(mutex_);
  known_ = std::move(known);
  changed_.notify_all();
}

void SourceWatch::relist() {
  if (listing_) {
    again_ = true;
    return;
  }
  pa_context* context = connection_->context();
  listing_ = true;
  serverTold_ = sourcesTold_ = refused_ = false;
  pending_.clear();
  pendingDefault_.clear();
  // Answered in the order asked: the default first, then the sources.
  pa_operation* server = pa_context_get_server_info(context, onWatchedServer, this);
  pa_operation* sources = pa_context_get_source_info_list(context, onWatchedSource, this);
  forget(server);
  forget(sources);
  // A connection that can no longer ask ends; the keeper sees it.
  if (server == nullptr || sources == nullptr) listing_ = false;
}

void SourceWatch::listed() {
  if (!serverTold_ || !sourcesTold_) return;
  listing_ = false;
  if (!refused_) {
    markDefault(pending_, pendingDefault_);
    tell({WatchedSources::Known::current, std::move(pending_)});
  }
  // A refused listing is tried again at the server's next change, not at
  // once: a server that refuses may go on refusing.
  if (again_) {
    again_ = false;
    relist();
  }
}

void SourceWatch::onChange(pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
  // A source came, went or changed (its description), or the server's
  // default did: the whole list is read again, which is a few hundred bytes.
  static_cast<SourceWatch*>(self)->relist();
}

void SourceWatch::onWatchedServer(pa_context*, const pa_server_info* info, void* self) {
  auto* me = static_cast<SourceWatch*>(self);
  if (info != nullptr && info->default_source_name != nullptr)
    me->pendingDefault_ = info->default_source_name;
  me->serverTold_ = true;
  me->listed();
}

void SourceWatch::onWatchedSource(pa_context*, const pa_source_info* info, int last,
                                  void* self) {
  auto* me = static_cast<SourceWatch*>(self);
  if (last == 0) {
    if (info != nullptr && info->name != nullptr) me->pending_.push_back(sourceOf(*info));
    return;
  }
  // A negative `last` is the server's refusal: the list is not whole, and
  // what was known stands until a listing is.
  me->refused_ = last < 0;
  me->sourcesTold_ = true;
  me->listed();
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
  markDefault(listing.sources, listing.defaultName);
  return listing.sources;
}

WatchedSources watchedSources(Clock::time_point firstAnswerBy) {
  return SourceWatch::instance().read(firstAnswerBy);
}

}  // namespace sonavell::audio
