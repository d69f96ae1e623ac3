// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/window_gone.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <cstdlib>

namespace sonavell::qt {

namespace {

// Qt's own connection to the display, on which it created its windows.
xcb_connection_t* qtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Whether the server knows the window, asked on Qt's connection: its answer
// comes after every request Qt made before it, the window's creation included.
bool serverKnows(xcb_connection_t* qt, xcb_window_t window) {
  xcb_generic_error_t* error = nullptr;
  auto* reply = xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, window), &error);
  std::free(error);
  const bool known = reply != nullptr;
  std::free(reply);
  return known;
}

}  // namespace

WindowGoneWatch::WindowGoneWatch(QWidget* window, std::function<void()> gone)
    : window_(window), gone_(std::move(gone)) {
  // Only X11 destroys a client's window behind its back; a Wayland compositor
  // asks the client to close, which reaches the window as a close.
  if (!window_ || !gone_ || !qtConnection()) return;
  // Qt connects to the display $DISPLAY names, as this does.
  connection_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  readable_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                QSocketNotifier::Read);
  QObject::connect(readable_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
  // Qt may replace the native window (a change of window flags, say).
  window_->installEventFilter(this);
  watch();
}

WindowGoneWatch::~WindowGoneWatch() {
  readable_.reset();
  if (window_) window_->removeEventFilter(this);
  if (connection_) xcb_disconnect(connection_);
}

bool WindowGoneWatch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::WinIdChange) watch();
  return false;
}

void WindowGoneWatch::watch() {
  if (!connection_ || !gone_ || !window_) return;
  const auto window = static_cast<xcb_window_t>(window_->internalWinId());
  if (window == 0 || window == watched_) return;
  watched_ = window;
  // Asked before the server has the window, the request would fail as if the
  // window were gone; asked after, a window destroyed meanwhile fails it.
  if (!serverKnows(qtConnection(), window)) return goneLater();
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_generic_error_t* error = xcb_request_check(
      connection_, xcb_change_window_attributes_checked(connection_, window, XCB_CW_EVENT_MASK,
                                                        &mask));
  const bool refused = error != nullptr;
  std::free(error);
  if (refused) return goneLater();
  // The check's round trip may have read events already, which the socket
  // would no longer announce.
  readEvents();
}

void WindowGoneWatch::readEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    const bool destroyed = (event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
                           reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window ==
                               watched_;
    std::free(event);
    // The id the window has now: Qt may have replaced an earlier native window.
    if (destroyed && window_ && watched_ == window_->internalWinId()) return windowGone();
  }
  // A connection the display broke announces itself readable for ever.
  if (xcb_connection_has_error(connection_)) readable_->setEnabled(false);
}

// Found while the watch starts, perhaps before the event loop that `gone` ends runs.
void WindowGoneWatch::goneLater() {
  QMetaObject::invokeMethod(this, [this] { windowGone(); }, Qt::QueuedConnection);
}

void WindowGoneWatch::windowGone() {
  if (!gone_) return;
  readable_->setEnabled(false);
  auto gone = std::move(gone_);
  gone_ = nullptr;
  gone();
}

}  // namespace sonavell::qt
