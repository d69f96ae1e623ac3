// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/preview_state.h"

#include "app/windows/main_window.h"
#include "platform/runtime_client.h"

namespace sonavell::app {

bool previewPlaying() { return rt().text(main_window::kPreviewButton) == kPreviewPlayingCaption; }

}  // namespace sonavell::app
