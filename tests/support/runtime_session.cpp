// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/runtime_session.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "platform/qt/host.h"

namespace sonavell::test {
namespace {

// Starts the Qt host on an application image and forwards a test's calls to it, making a
// QApplication first if there is none. Events run only while pump() spins its own loop.
void ensureApplication() {
  if (QCoreApplication::instance()) return;
  // QApplication keeps references to argc and argv, so both must last as long as it does.
  static int argc = 1;
  static char name[] = "sonavell-test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives to the end of the test program
}

}  // namespace

RuntimeSession::RuntimeSession(const AppImage& image) {
  ensureApplication();
  std::string error;
  host_ = qt::Host::start(&image, &error);
  if (!host_) throw std::runtime_error("the runtime did not start: " + error);
}

RuntimeSession::~RuntimeSession() { close(); }

Runtime& RuntimeSession::runtime() { return host_->runtime(); }

QWidget* RuntimeSession::window() const { return host_->window(); }

QWidget* RuntimeSession::control(std::string_view name) const { return host_->control(name); }

void RuntimeSession::pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
  loop.exec();
  // Deletes the objects given to deleteLater that the nested loop left waiting.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RuntimeSession::close() {
  // The host is kept after closing, so runtime() still has an object to return.
  if (host_) host_->close();
}

}  // namespace sonavell::test
