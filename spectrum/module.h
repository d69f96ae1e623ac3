// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum module as the application loads it: its three operations under
// the module name "BASS".
//
// Threading: the window thread; the module has no thread of its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/runtime.h"

namespace sonavell::spectrum {

struct SpectrumModule {
  void (*初始化频谱)(std::string_view canvas);
  void (*开始绘制频谱)(uint32_t channel, int32_t style);
  void (*弹出关于窗口)(WindowHandle owner);
};

// The module offered under `name`: "BASS" gives the spectrum module, any other
// name nullptr.
const SpectrumModule* loadModule(std::string_view name);

}  // namespace sonavell::spectrum
