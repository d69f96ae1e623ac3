// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A connection to the test sound server keeps its loop's promises, on our
// loop and on the library's stock one: a command another thread sends
// without waiting goes out while the loop's thread is in a spacing wait,
// and the wait then goes on; waiting for the server on the loop's own
// thread is refused, by name, rather than left to hang.
#include "platform/audio/pulse/pulse_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio/pulse/server_loop.h"

namespace sonavell::audio {
namespace {

using namespace std::chrono_literals;
using Clock = PulseConnection::Clock;

// A deadline only for a hang: the cases judge by the loop's counts and by
// what the server saw.
constexpr auto hangGuard = 20s;

std::string nameOf(ServerLoopKind kind) { return kind == ServerLoopKind::ours ? "ours" : "stock"; }

// Polls `done` (under the connection's lock) until it holds, or the guard ends.
template <typename Done>
bool eventually(PulseConnection& connection, Done done) {
  for (const auto end = Clock::now() + hangGuard; Clock::now() < end;) {
    connection.lock();
    const bool held = done();
    connection.unlock();
    if (held) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// What another client of the server lists of its clients.
std::string clientsListed() {
  std::string out;
  if (FILE* list = popen("pactl list clients 2>/dev/null", "r")) {
    std::array<char, 4096> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), list) != nullptr) out += chunk.data();
    pclose(list);
  }
  return out;
}

class ConnectionOnServer : public ::testing::TestWithParam<ServerLoopKind> {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr)
      GTEST_SKIP() << "PULSE_SERVER is unset: no sound server (run ./test or tools/services.sh)";
    useServerLoop(GetParam());
  }
  void TearDown() override { useServerLoop(ServerLoopKind::ours); }

  // Starts `connection` and leaves it unlocked.
  static bool start(PulseConnection& connection) {
    if (!connection.start("sonavell-test", ThreadPriority::normal)) return false;
    connection.unlock();
    return true;
  }
};

void forget(pa_operation* operation) {
  if (operation != nullptr) pa_operation_unref(operation);
}

// As the output's close does beside a recording: the command goes out on
// the loop's next turn, not at the end of the capture's spacing wait (here
// an hour). The wait goes on afterwards, until it is ended.
TEST_P(ConnectionOnServer, ACommandFromAnotherThreadIsNotHeldByTheSpacingWait) {
  PulseConnection connection;
  ASSERT_TRUE(start(connection));
  connection.lock();
  connection.spaceUntil(Clock::now() + 1h);
  // Any command wakes the loop, which then goes into the wait.
  forget(pa_context_get_server_info(connection.context(), nullptr, nullptr));
  connection.unlock();
  ASSERT_TRUE(eventually(connection, [&] { return connection.wakes().spacingWaits >= 1; }))
      << "the loop never went into the spacing wait";

  const std::string mark = "sent-" + nameOf(GetParam()) + "-" + std::to_string(getpid());
  bool answered = false;
  connection.lock();
  const PulseConnection::Wakes before = connection.wakes();
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, "sonavell.test.mark", mark.c_str());
  forget(pa_context_proplist_update(
      connection.context(), PA_UPDATE_REPLACE, properties,
      [](pa_context*, int, void* user) { *static_cast<bool*>(user) = true; }, &answered));
  pa_proplist_free(properties);
  connection.unlock();

  EXPECT_TRUE(eventually(connection, [&] {
    return connection.wakes().spacingWoken > before.spacingWoken;
  })) << "the command did not end the spacing wait's sleep";
  bool seen = false;
  for (const auto end = Clock::now() + hangGuard; !seen && Clock::now() < end;) {
    seen = clientsListed().find(mark) != std::string::npos;
    if (!seen) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(seen) << "the server never got the command sent during the spacing wait";
  connection.lock();
  const PulseConnection::Wakes after = connection.wakes();
  connection.endSpacing();
  connection.unlock();
  EXPECT_GT(after.spacingWaits, before.spacingWaits)
      << "the spacing wait went on after the command";
  EXPECT_TRUE(eventually(connection, [&] { return answered; }))
      << "the answer was never read once the wait ended";
  connection.stop();
}

// A callback that waits for the server on the loop's own thread would hang
// the connection for good; the process ends instead, naming the fault.
TEST_P(ConnectionOnServer, WaitingForTheServerOnTheLoopsOwnThreadIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PulseConnection connection;
        if (!start(connection)) std::exit(2);
        connection.lock();
        forget(pa_context_get_server_info(
            connection.context(),
            [](pa_context* context, const pa_server_info*, void* user) {
              PulseConnection::Waiter server(*static_cast<PulseConnection*>(user));
              server.finish(pa_context_get_server_info(context, nullptr, nullptr));
            },
            &connection));
        connection.unlock();
        std::this_thread::sleep_for(hangGuard);
        std::exit(0);
      },
      "waiting for the sound server on its own loop's thread");
}

INSTANTIATE_TEST_SUITE_P(BothLoops, ConnectionOnServer,
                         ::testing::Values(ServerLoopKind::ours, ServerLoopKind::stock),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace
}  // namespace sonavell::audio
