// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/poster.h"

#include <QMetaObject>

namespace sonavell::qt {

Poster::Poster() = default;

void Poster::post(std::function<void()> call) {
  if (!call) return;
  QMetaObject::invokeMethod(&anchor_, std::move(call), Qt::QueuedConnection);
}

}  // namespace sonavell::qt
