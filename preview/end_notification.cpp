// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/end_notification.h"

#include "platform/runtime_client.h"
#include "values/values.h"

namespace sonavell::preview {
namespace {

void (*endHandler)() = nullptr;  // window thread only

}  // namespace

void whenPlaybackEnds(void (*handler)()) { endHandler = handler; }

void endOfPlayback(HSYNC, DWORD channel, DWORD, void*) {
  // Captures the handle by value, as the callback has returned by the time this may run.
  rt().post([channel] { stopAtEnd(channel); });
}

void stopAtEnd(uint32_t stream) {
  if (stream == 0 || values::previewStream.load() != stream || !endHandler) return;
  endHandler();
}

}  // namespace sonavell::preview
