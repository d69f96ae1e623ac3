// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/poster.h"

#include <QCoreApplication>
#include <QEvent>

namespace sonavell::qt {

namespace {
const auto wakeUp = static_cast<QEvent::Type>(QEvent::registerEventType());
}

Poster::Poster() = default;

void Poster::post(std::function<void()> call) {
  if (!call) return;
  {
    const std::lock_guard lock(mutex_);
    queued_.push_back(std::move(call));
  }
  QCoreApplication::postEvent(&anchor_, new QEvent(wakeUp));
}

void Poster::runOldest() {
  std::function<void()> call;
  {
    const std::lock_guard lock(mutex_);
    if (queued_.empty()) return;
    call = std::move(queued_.front());
    queued_.pop_front();
  }
  call();
}

// The anchor has no children, timers or properties, so the only events it
// receives are the wake-ups posted to it, one for each call queued.
bool Poster::Anchor::event(QEvent*) {
  poster_.runOldest();
  return true;
}

}  // namespace sonavell::qt
