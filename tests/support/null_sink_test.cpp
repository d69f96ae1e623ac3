// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A case's own sinks on the test sound server: there while their object
// is, gone after it, and a module the server refuses reported as such.
#include "tests/support/null_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace sonavell::test {
namespace {

// The server's sink names, from its own tool.
std::string sinks() {
  std::string out;
  if (FILE* p = popen("pactl list short sinks", "r")) {
    // Lines longer than the buffer come in pieces and are joined again in out; if the tool cannot
    // be started, the result is empty.
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  return out;
}

// Compares the whole second field of each line, so a sink whose name merely contains the wanted
// one does not count. Empty output from the tool means nothing is listed.
bool listed(const std::string& sink) {
  std::istringstream lines(sinks());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string index, name;
    if (fields >> index >> name && name == sink) return true;
  }
  return false;
}

class OnTheServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, also for the fixtures derived from
    // this one.
    if (std::getenv("PULSE_SERVER") == nullptr)
      GTEST_SKIP() << "PULSE_SERVER is unset: no sound server (run ./test or tools/services.sh)";
  }
};

TEST_F(OnTheServer, ANullSinkIsThereUntilUnpluggedAndComesBack) {
  // Optional, so that the case can destroy the object midway and then ask the server what is left.
  std::optional<NullSink> sink;
  sink.emplace("support_test_sink", "SupportTestSink");
  ASSERT_TRUE(sink->pluggedIn());
  EXPECT_TRUE(listed("support_test_sink"));
  EXPECT_TRUE(sink->unplug());
  EXPECT_FALSE(listed("support_test_sink"));
  EXPECT_TRUE(sink->plugIn());
  EXPECT_TRUE(listed("support_test_sink"));
  sink.reset();
  EXPECT_FALSE(listed("support_test_sink")) << "the sink outlived its object";
}

// One module load and its expected outcome: with loads false, the sink named here must not show up
// at all.
struct ModuleCase {
  const char* name;
  std::string arguments;
  const char* sink;  // what it makes
  bool loads;
};

// Takes the skip without a server from OnTheServer and adds the parameter.
class ServerModules : public OnTheServer, public ::testing::WithParamInterface<ModuleCase> {};

TEST_P(ServerModules, LoadedWhileTheObjectLivesOrReportedRefused) {
  const ModuleCase c = GetParam();
  // A null sink for the remap to sit on.
  NullSink master("support_master", "SupportMaster");
  // Stops here if the master is missing, since the remap case would then fail for another reason
  // than its own.
  ASSERT_TRUE(master.pluggedIn());
  {
    // The inner block ends the module's life while master still lives, so the checks after it can
    // tell the two apart.
    ServerModule module(c.arguments);
    EXPECT_EQ(module.loaded(), c.loads);
    // The index is empty exactly when the load was refused: loads false expects empty() to be
    // true.
    EXPECT_EQ(module.index().empty(), !c.loads);
    EXPECT_EQ(listed(c.sink), c.loads) << sinks();
  }
  EXPECT_FALSE(listed(c.sink)) << "the module outlived its object";
  EXPECT_TRUE(listed("support_master")) << "another module went with it";
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ServerModules,
    ::testing::Values(
        ModuleCase{"RemapSink",
                   "module-remap-sink sink_name=support_remap master=support_master channels=1 "
                   "remix=no master_channel_map=front-left channel_map=mono",
                   "support_remap", true},
        ModuleCase{"RefusedArguments", "module-null-sink sink_name=support_bad rate=notarate",
                   "support_bad", false},
        ModuleCase{"NoSuchModule", "module-that-is-not-there", "support_none", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonavell::test
