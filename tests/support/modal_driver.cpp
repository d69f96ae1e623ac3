// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/modal_driver.h"

#include <QApplication>
#include <QDialog>
#include <algorithm>

namespace sonavell::test {

ModalDriver::ModalDriver(std::function<void(QWidget*)> act, int limitMs)
    : act_(std::move(act)), limitMs_(limitMs) {
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
  timer_.start();
}

ModalDriver::~ModalDriver() { timer_.stop(); }

void ModalDriver::poll() {
  waited_ += 20;
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return;
  if (waited_ > limitMs_) {
    timedOut_ = true;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    return;
  }
  // An act may open a further modal window and wait in it (the question
  // whether to replace a file). A timer is never re-entered while its slot
  // runs, so each act runs after the slot has returned, and a window being
  // acted on is not acted on again.
  std::erase_if(busy_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  if (std::find(busy_.begin(), busy_.end(), modal) != busy_.end()) return;
  busy_.push_back(modal);
  QTimer::singleShot(0, &timer_, [this, window = QPointer<QWidget>(modal)] {
    if (window) act_(window);
    std::erase(busy_, window);
  });
}

}  // namespace sonavell::test
