// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Calls handed to the window thread from any thread.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace sonavell::qt {

// Created on the window thread; post() may be called from any thread while
// the Poster exists. Calls still queued when it is destroyed are dropped.
//
// The calls wait in a queue of our own, under our own lock, and Qt's event
// carries nothing but the wake-up: Qt's locks are invisible to the race
// checker, so a call handed over inside Qt's event (built on one thread, run
// and freed on another) would read as a race in every handler posted.
class Poster {
 public:
  Poster();
  void post(std::function<void()> call);

 private:
  // Each event it receives runs the oldest queued call; it reads nothing of
  // the event itself, which Qt made and frees on its own side.
  class Anchor : public QObject {
   public:
    explicit Anchor(Poster& poster) : poster_(poster) {}
    bool event(QEvent* event) override;

   private:
    Poster& poster_;
  };

  void runOldest();

  std::mutex mutex_;
  std::deque<std::function<void()>> queued_;  // guarded by mutex_
  Anchor anchor_{*this};  // lives on the window thread: the calls run there
};

}  // namespace sonavell::qt
