// SPDX-License-Identifier: GPL-3.0-or-later
// Calls handed to the window thread from any thread.
#pragma once

#include <QObject>
#include <functional>

namespace sonavell::qt {

// Created on the window thread; post() may be called from any thread while
// the Poster exists. Calls still queued when it is destroyed are dropped.
class Poster {
 public:
  Poster();
  void post(std::function<void()> call);

 private:
  QObject anchor_;  // lives on the window thread: queued calls run there
};

}  // namespace sonavell::qt
