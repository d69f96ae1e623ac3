// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 选择框1: the live monitor on or off, in the layout the lists select now.
#include "app/capture_settings.h"
#include "app/handlers.h"
#include "app/windows/main_window.h"
#include "platform/runtime_client.h"
#include "recorder/monitor.h"

namespace sonavell::app {

void onMonitorClick() {
  recorder::closeMonitor();
  if (!rt().checked(main_window::kMonitorCheck)) return;
  recorder::openMonitor(sampleRate(), sampleFlags());
}

}  // namespace sonavell::app
