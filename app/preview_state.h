// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The preview keeps its state in the caption of the preview button: "试听录音"
// while idle (a press starts), "停止试听" while playing (a press stops).
#pragma once

namespace sonavell::app {

inline constexpr const char* kPreviewIdleCaption = "试听录音";
inline constexpr const char* kPreviewPlayingCaption = "停止试听";

// Window thread: whether a preview is playing now.
bool previewPlaying();

}  // namespace sonavell::app
