// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum module's three operations. Window thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/runtime.h"

namespace sonavell::spectrum {

// Takes the canvas control named `canvas` for every later frame: sizes it to
// 505 × 96 (the 28 bars and a one-column margin; image columns 505 to 511 fall
// outside) and sets up the module state. Calling it again gives the same state,
// with the canvas of the latest call.
void 初始化频谱(std::string_view canvas);

// Paints one frame of `channel` (an audio-library handle) on the canvas:
// style 0 a waveform, 1 a bar spectrum. Any other style returns at once without
// asking the audio library or painting; so does a call before 初始化频谱, which
// has no canvas to paint on. A channel that cannot be queried paints an empty
// (waveform: flat) frame.
void 开始绘制频谱(uint32_t channel, int32_t style);

// Shows the modal About box owned by `owner`; returns once it is closed.
void 弹出关于窗口(WindowHandle owner);

}  // namespace sonavell::spectrum
