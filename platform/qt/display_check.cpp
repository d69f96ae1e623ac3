// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace sonavell::qt {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Whether something accepts connections at the socket `path`. A compositor
// that died leaves its socket file behind, and the toolkit then fails with
// words of its own that name no cause; a connection tried here tells the two
// apart. A backlog that is full still means a listener.
bool listening(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell: let the toolkit try
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
      errno == EAGAIN || errno == EINPROGRESS;
  close(fd);
  return connected;
}

// Empty when a compositor listens where the Wayland client library looks for
// it; else why there is none.
std::string waylandProblem() {
  std::string name = variable("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  const std::string runtimeDir = variable("XDG_RUNTIME_DIR");
  if (name.front() != '/' && runtimeDir.empty()) return "XDG_RUNTIME_DIR is not set";
  const std::string path = name.front() == '/' ? name : runtimeDir + "/" + name;
  if (listening(path)) return {};
  return "no Wayland compositor listens at " + path;
}

// Empty when `platform` (one entry of QT_QPA_PLATFORM, options after ':')
// may start; else why not.
std::string platformProblem(std::string_view platform) {
  platform = platform.substr(0, platform.find(':'));
  if (platform == "xcb")
    return variable("DISPLAY").empty() ? "QT_QPA_PLATFORM is xcb and DISPLAY is not set" : "";
  if (platform.starts_with("wayland")) {
    const std::string problem = waylandProblem();
    return problem.empty() ? "" : "QT_QPA_PLATFORM is " + std::string(platform) + " and " + problem;
  }
  return {};  // offscreen, minimal, vnc and the like need no display
}

}  // namespace

std::string missingDisplay() {
  const std::string chosen = variable("QT_QPA_PLATFORM");
  if (chosen.empty()) {
    if (!variable("DISPLAY").empty()) return {};
    if (variable("WAYLAND_DISPLAY").empty()) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    const std::string problem = waylandProblem();
    return problem.empty() ? "" : "DISPLAY is not set and " + problem;
  }
  // A list tries each platform in turn: one that may start is enough.
  std::string first;
  for (size_t start = 0; start <= chosen.size();) {
    const size_t end = std::min(chosen.find(';', start), chosen.size());
    std::string problem = platformProblem(std::string_view(chosen).substr(start, end - start));
    if (problem.empty()) return {};
    if (first.empty()) first = problem;
    start = end + 1;
  }
  return first;
}

namespace {

QtMessageHandler previous = nullptr;

// What the toolkit said while it started, held back: if the start fails,
// only the one "no display" line may reach the user, made of the warnings
// that say why (its closing words only say that it failed); if it succeeds,
// all but the platform plugin's own are passed on as they came.
struct HeldMessage {
  QtMsgType type;
  std::optional<std::string> category;
  QString text;
};
std::vector<HeldMessage> held;

std::string whyNoPlatform(const QString& fatal) {
  QStringList reasons;
  for (const HeldMessage& m : held) {
    const QString reason = m.text.simplified();  // one line, whatever the toolkit wrote
    if ((m.type == QtWarningMsg || m.type == QtCriticalMsg) && !reasons.contains(reason))
      reasons << reason;
  }
  if (reasons.isEmpty()) reasons << fatal.section(QLatin1Char('\n'), 0, 0);
  return reasons.join(QStringLiteral("; ")).toStdString();
}

void whileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "no display: %s\n", whyNoPlatform(text).c_str());
    std::fflush(stderr);
    _exit(1);  // the toolkit is half made: nothing of it may run on
  }
  held.push_back(
      {type, context.category ? std::optional<std::string>(context.category) : std::nullopt, text});
}

// Once the handler from before is back in place.
void passOnHeld() {
  for (const HeldMessage& m : held) {
    if (m.category && std::string_view(*m.category).starts_with("qt.qpa")) continue;
    const QMessageLogContext context(nullptr, 0, nullptr,
                                     m.category ? m.category->c_str() : nullptr);
    qt_message_output(m.type, context, m.text);
  }
  held.clear();
}

}  // namespace

std::unique_ptr<QApplication> makeApplicationOrExit(int& argc, char** argv) {
  if (std::string missing = missingDisplay(); !missing.empty()) {
    std::fprintf(stderr, "no display: %s\n", missing.c_str());
    std::exit(1);
  }
  previous = qInstallMessageHandler(whileStarting);
  // On X the window's changes are sent as plain images rather than through
  // shared memory: a spectrum frame changes a few rows ten times a second,
  // and for each the shared segment cost a round trip to the server (and a
  // wake-up of the window thread for its answer) before the next paint. The
  // X connection reads the setting once, as it opens; it is not left for
  // other programs.
  const bool ownSetting = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
  if (ownSetting) qputenv("QT_XCB_NO_MITSHM", "1");
  auto app = std::make_unique<QApplication>(argc, argv);
  if (ownSetting) qunsetenv("QT_XCB_NO_MITSHM");
  qInstallMessageHandler(previous);
  passOnHeld();
  return app;
}

}  // namespace sonavell::qt
