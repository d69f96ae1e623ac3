// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime_client.h"
#include "spectrum/frame.h"
#include "spectrum/operations.h"
#include "spectrum/palette.h"
#include "spectrum/state.h"

namespace sonavell::spectrum {
namespace {

// The 28 bars at a pitch of 18 columns end at column 503; one more column is
// the right-hand margin.
constexpr int kCanvasWidth = 505;

BitmapDescription describeImage() {
  BitmapDescription d;
  d.size = 40;
  d.width = kImageWidth;
  d.height = kImageHeight;
  d.planes = 1;
  d.bitCount = 8;
  d.compression = 0;  // uncompressed
  d.clrUsed = 256;
  d.clrImportant = 256;
  d.colours = colourTable();
  return d;
}

}  // namespace

void 初始化频谱(std::string_view canvas) {
  moduleState.barCount = kBarCount;
  moduleState.imageHeight = kImageHeight;
  moduleState.imageWidth = kImageWidth;
  rt().setHeight(canvas, kImageHeight);
  rt().setWidth(canvas, kCanvasWidth);
  moduleState.canvas = rt().canvasHandle(canvas);
  moduleState.description = describeImage();
}

}  // namespace sonavell::spectrum
