// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/display_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace sonavell::qt {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Empty when there is a socket where the Wayland client library looks for
// the compositor; else why there is none.
std::string waylandProblem() {
  std::string name = variable("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  const std::string runtimeDir = variable("XDG_RUNTIME_DIR");
  if (name.front() != '/' && runtimeDir.empty()) return "XDG_RUNTIME_DIR is not set";
  const std::string path = name.front() == '/' ? name : runtimeDir + "/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return {};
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
std::string platformWarning;  // the platform plugin's own words, kept for the line

void whileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const bool fromPlatform =
      context.category && std::string_view(context.category).starts_with("qt.qpa");
  if (type == QtFatalMsg) {
    const std::string reason = platformWarning.empty()
                                   ? text.section(QLatin1Char('\n'), 0, 0).toStdString()
                                   : platformWarning;
    std::fprintf(stderr, "no display: %s\n", reason.c_str());
    std::fflush(stderr);
    _exit(1);  // the toolkit is half made: nothing of it may run on
  }
  if (fromPlatform) {
    if (platformWarning.empty()) platformWarning = text.toStdString();
    return;
  }
  if (previous) previous(type, context, text);
}

}  // namespace

std::unique_ptr<QApplication> makeApplicationOrExit(int& argc, char** argv) {
  if (std::string missing = missingDisplay(); !missing.empty()) {
    std::fprintf(stderr, "no display: %s\n", missing.c_str());
    std::exit(1);
  }
  previous = qInstallMessageHandler(whileStarting);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  return app;
}

}  // namespace sonavell::qt
