// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as layout data: every control with its place, look and
// state at the moment the window opens. The client area is 568 × 360 pixels,
// which inside a classic Windows frame is a 573 × 389 window.
//
// Threading: constant data, read from any thread; the runtime builds the
// window from it on the window thread.
#pragma once

#include "platform/layout.h"

namespace sonavell::app {

const layout::Window& mainWindowLayout();

// Controls by their role.
namespace main_window {
inline constexpr const char* kSpectrumCanvas = "画板2";
inline constexpr const char* kIndicatorLabel = "标签4";
inline constexpr const char* kDeviceList = "组合框1";
inline constexpr const char* kRateList = "组合框2";
inline constexpr const char* kFormatList = "组合框3";
inline constexpr const char* kMonitorCheck = "选择框1";
inline constexpr const char* kHelpLink = "标签5";
inline constexpr const char* kWaveformRadio = "单选框1";
inline constexpr const char* kBarsRadio = "单选框2";
inline constexpr const char* kRecordButton = "按钮1";
inline constexpr const char* kPauseButton = "按钮4";
inline constexpr const char* kPreviewButton = "按钮2";
inline constexpr const char* kSaveButton = "按钮3";
inline constexpr const char* kStatusStrip = "画板1";
inline constexpr const char* kStatusBox = "编辑框1";
inline constexpr const char* kElapsedBox = "编辑框2";
inline constexpr const char* kBlockSizeBox = "编辑框3";
inline constexpr const char* kTakeSizeBox = "编辑框4";
inline constexpr const char* kRecordingTimer = "时钟1";
inline constexpr const char* kPreviewTimer = "时钟2";
inline constexpr const char* kIndicatorTimer = "时钟3";
inline constexpr const char* kSaveDialog = "通用对话框1";
}  // namespace main_window

}  // namespace sonavell::app
