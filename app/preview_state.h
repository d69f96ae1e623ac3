// The preview keeps its state in the caption of 按钮2: "试听录音" while idle
// (a press starts), "停止试听" while playing (a press stops).
#pragma once

namespace sonavell::preview {

inline constexpr const char* kButton = "按钮2";
inline constexpr const char* kIdleCaption = "试听录音";
inline constexpr const char* kPlayingCaption = "停止试听";

// Window thread: whether a preview is playing now.
bool playing();

}  // namespace sonavell::preview
