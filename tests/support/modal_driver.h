// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Acts on the modal windows a handler opens (file dialogs, message boxes, the
// help window) while the handler waits in their event loop. Polls every
// 20 ms; whatever is still modal after the time limit is rejected, so a
// missed window cannot hang the suite.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace sonavell::test {

class ModalDriver {
 public:
  // `act` gets the active modal window at every poll while one is up, and
  // is expected to close it (or leave it open for the next poll).
  explicit ModalDriver(std::function<void(QWidget*)> act, int limitMs = 30000);
  ~ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  bool timedOut() const { return timedOut_; }

 private:
  void poll();

  std::function<void(QWidget*)> act_;
  QTimer timer_;
  int waited_ = 0;
  const int limitMs_;
  bool timedOut_ = false;
  std::vector<QPointer<QWidget>> busy_;  // windows an act is running for
};

// The text of a message box, with its title and icon, as the user saw it.
struct SeenMessage {
  QString title, text;
  int icon = 0;  // QMessageBox::Icon
};

}  // namespace sonavell::test
