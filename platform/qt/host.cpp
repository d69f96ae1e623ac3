// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/host.h"

#include <QApplication>
#include <QFont>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/qt/accessibility.h"
#include "platform/qt/built_window.h"
#include "platform/qt/display_check.h"
#include "platform/qt/layout_check.h"
#include "platform/qt/no_settings.h"
#include "platform/qt/qt_runtime.h"
#include "platform/qt/qt_texts.h"
#include "platform/qt/window_gone.h"
#include "platform/qt/window_icon.h"
#include "sonavell/version.h"

namespace sonavell::qt {
namespace {

// The host runImage runs, while its window is open. Qt ends the process with
// exit() when the display connection breaks (the window killed with its
// connection, the display server gone); the window is closed then too, so the
// shutdown handler still frees the devices and no recording outlives it.
Host* runningHost = nullptr;

void closeAtExit() {
  if (Host* host = std::exchange(runningHost, nullptr)) host->close();
}

std::string checkImage(const AppImage* image) {
  if (!image) return "no application image";
  if (image->version != AppImage::kVersion)
    return "application image version " + std::to_string(image->version) + ", expected " +
           std::to_string(AppImage::kVersion);
  if (!image->mainWindow) return "the application image has no main window";
  return {};
}

}  // namespace

Host::Host() = default;

std::unique_ptr<Host> Host::start(const void* image, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return fail("the window runtime needs a QApplication");
  const auto* app = static_cast<const AppImage*>(image);
  if (std::string why = checkImage(app); !why.empty()) return fail(why);

  // The application's font is a Windows one; this system's CJK font stands in.
  QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"));
  speakChineseInQtTexts();
  keepNoQtSettings();
  installAccessibleRoles();
  useProgramIcon();

  std::unique_ptr<Host> host(new Host);
  host->image_ = app;
  host->runtime_ = std::make_unique<QtRuntime>();
  std::string why = checkWindow(*app->mainWindow, app->bindings);
  if (!why.empty()) return fail("main window: " + why);
  // The image gets its runtime before any window exists.
  if (app->attach) app->attach(*host->runtime_);
  host->main_ = BuiltWindow::build(*app->mainWindow, app->bindings, false, nullptr, &why);
  if (!host->main_) return fail("main window: " + why);
  host->runtime_->setMainWindow(host->main_.get());
  host->open_ = true;
  host->main_->showCentred();
  host->runWindowEvent(layout::Event::Created);
  return host;
}

Host::~Host() { close(); }

Runtime& Host::runtime() { return *runtime_; }

QWidget* Host::window() const { return main_ ? main_->root() : nullptr; }

QWidget* Host::control(std::string_view name) const {
  ControlRecord* c = main_ ? main_->find(name) : nullptr;
  return c ? c->widget.data() : nullptr;
}

void Host::runWindowEvent(layout::Event event) {
  for (const auto& b : image_->bindings)
    if (!b.control && b.event == event && b.handler) b.handler();
}

void Host::close() {
  if (!open_) return;
  open_ = false;
  runWindowEvent(layout::Event::Destroying);
  main_->stopTimers();
  runtime_->setMainWindow(nullptr);
  main_.reset();
  if (image_->atExit) image_->atExit();
}

int runImage(const void* image) {
  static int argc = 1;
  static char name[] = "sonavell";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  QGuiApplication::setDesktopFileName(QStringLiteral(SONAVELL_APP_ID));
  if (!QCoreApplication::instance()) app = makeApplicationOrExit(argc, argv);

  std::string error;
  auto host = Host::start(image, &error);
  if (!host) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  // Closing the main window, the last one, ends the loop; so does its native
  // window being destroyed from outside, or the display going away.
  QApplication::setQuitOnLastWindowClosed(true);
  WindowGoneWatch watch(host->window(), [] { QCoreApplication::exit(0); });
  static const bool closesAtExit = std::atexit(closeAtExit) == 0;
  if (closesAtExit) runningHost = host.get();
  QApplication::exec();
  runningHost = nullptr;
  host->close();
  return 0;
}

}  // namespace sonavell::qt
