// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/window_gone.h"

#include <xcb/xcb.h>

#include <QCoreApplication>

namespace sonavell::qt {

WindowGoneWatch::WindowGoneWatch(QWidget* window, std::function<void()> gone)
    : window_(window), gone_(std::move(gone)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowGoneWatch::~WindowGoneWatch() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowGoneWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  // Only X11 destroys a client's window behind its back; a Wayland compositor
  // asks the client to close, which reaches the window as a close.
  if (eventType != "xcb_generic_event_t" || !gone_ || !window_) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
  const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
  // The id the window has now: Qt may have replaced an earlier native window.
  if (destroyed->window != static_cast<xcb_window_t>(window_->internalWinId())) return false;
  auto gone = std::move(gone_);
  gone_ = nullptr;
  gone();
  return false;
}

}  // namespace sonavell::qt
