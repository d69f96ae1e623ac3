// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Which environments the runtime accepts as having a display before it makes
// the QApplication; the real programs' lines are checked in the launcher's
// suite.
#include "platform/qt/display_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace sonavell::test {
namespace {

// Sets the display variables for one case and puts the old values back.
class DisplayVariables {
 public:
  // Clears the four variables before setting a case's own, so a case names just what it needs and
  // nothing leaks in from the machine running the test. A value of nullopt leaves its variable
  // unset.
  explicit DisplayVariables(const std::map<std::string, std::optional<std::string>>& values) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      // Copies the text before unsetenv, because the pointer from getenv need not outlive a change
      // to the environment.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      unsetenv(name);
    }
    for (const auto& [name, value] : values)
      if (value) setenv(name.c_str(), value->c_str(), 1);
  }
  ~DisplayVariables() {
    // Variables that were unset before are unset again, not set to an empty string.
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // The destructor restores these names and no others, so a variable newly used in a case has to
  // be added here too.
  static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                           "XDG_RUNTIME_DIR"};
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DisplayCheck, NamesWhatIsMissingAndAcceptsWhatMayStart) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array, and dir is
  // copied from it afterwards.
  char dirTemplate[] = "/tmp/display-check.XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  // A listening socket stands in for a compositor's.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir + "/wayland-7";
  // string::copy writes no terminator. Leaving out the last byte of the zeroed sun_path keeps the
  // path terminated.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Connections are accepted into the queue from here on, without any accept call in this test.
  ASSERT_EQ(listen(listener, 4), 0);
  // The socket a compositor that died leaves behind: its file is there, nobody listens.
  const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un deadAddress{};
  deadAddress.sun_family = AF_UNIX;
  const std::string deadPath = dir + "/wayland-9";
  deadPath.copy(deadAddress.sun_path, sizeof deadAddress.sun_path - 1);
  ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&deadAddress), sizeof deadAddress), 0);
  // Closing a bound socket leaves its file in place, which gives the dead socket the cases need.
  close(dead);

  std::ofstream(dir + "/plain") << "not a socket";
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> values;
    std::string missing;  // empty: accepted
  };
  // A plain name is looked up in XDG_RUNTIME_DIR, and a full path stands for itself. With
  // QT_QPA_PLATFORM set to wayland and no WAYLAND_DISPLAY, the name is wayland-0. In a list one
  // usable entry is enough: "wayland;xcb" passes through DISPLAY. If none is usable the message
  // speaks of the first, so "xcb;wayland" complains about xcb.
  const Case cases[] = {
      {"nothing", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"an X display", {{"DISPLAY", ":0"}}, ""},
      {"a Wayland socket", {{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", dir}}, ""},
      {"a Wayland socket by its path", {{"WAYLAND_DISPLAY", socketPath}}, ""},
      {"a Wayland name with no socket",
       {{"WAYLAND_DISPLAY", "wayland-8"}, {"XDG_RUNTIME_DIR", dir}},
       "DISPLAY is not set and no Wayland compositor listens at " + dir + "/wayland-8"},
      {"a Wayland socket whose compositor died",
       {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", dir}},
       "DISPLAY is not set and no Wayland compositor listens at " + deadPath},
      {"a dead Wayland socket by its path",
       {{"WAYLAND_DISPLAY", deadPath}},
       "DISPLAY is not set and no Wayland compositor listens at " + deadPath},
      {"wayland asked for on a dead socket",
       {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", dir}},
       "QT_QPA_PLATFORM is wayland and no Wayland compositor listens at " + deadPath},
      {"a dead Wayland socket beside DISPLAY, which the toolkit falls back to",
       {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", dir}, {"DISPLAY", ":0"}},
       ""},
      {"a plain file named as the socket",
       {{"WAYLAND_DISPLAY", "plain"}, {"XDG_RUNTIME_DIR", dir}},
       "DISPLAY is not set and no Wayland compositor listens at " + dir + "/plain"},
      {"a Wayland name without XDG_RUNTIME_DIR",
       {{"WAYLAND_DISPLAY", "wayland-7"}},
       "DISPLAY is not set and XDG_RUNTIME_DIR is not set"},
      {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, ""},
      {"xcb without DISPLAY",
       {{"QT_QPA_PLATFORM", "xcb"}},
       "QT_QPA_PLATFORM is xcb and DISPLAY is not set"},
      {"xcb with DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}}, ""},
      {"wayland without its socket",
       {{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", dir}},
       "QT_QPA_PLATFORM is wayland and no Wayland compositor listens at " + dir + "/wayland-0"},
      {"a list whose second entry may start",
       {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}},
       ""},
      {"a list where none may start",
       {{"QT_QPA_PLATFORM", "xcb;wayland"}, {"XDG_RUNTIME_DIR", dir}},
       "QT_QPA_PLATFORM is xcb and DISPLAY is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass of the loop, so the old values are back before the next case saves and
    // clears them again.
    DisplayVariables set(c.values);
    EXPECT_EQ(qt::missingDisplay(), c.missing);
  }
  // The listener has to stay open until the loop is done, or the accepted wayland-7 cases would
  // find a dead socket.
  close(listener);
  // Also removes the socket files, which closing the sockets leaves behind.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sonavell::test
