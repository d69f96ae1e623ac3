// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The module's state, one instance for the program. Written only by
// 初始化频谱; read by 开始绘制频谱 for every frame. Window thread only.
#pragma once

#include <array>
#include <cstdint>

#include "platform/runtime.h"

namespace sonavell::spectrum {

// How a frame's bytes are to be read: the fields of a device-independent
// bitmap header followed by its colour table. All zero until initialised.
struct BitmapDescription {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;  // positive: bottom-up, the first row in memory is the bottom row
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
  std::array<PaletteEntry, 256> colours{};
};

struct ModuleState {
  int32_t barCount = 0;
  int32_t imageHeight = 0;
  int32_t imageWidth = 0;
  CanvasHandle canvas = 0;  // 0: no canvas yet, frames are not drawn
  BitmapDescription description;
};

inline ModuleState moduleState;

}  // namespace sonavell::spectrum
