// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in for putting a device-independent 8-bit bitmap on a window:
// the indexed picture becomes an RGB image, top row first.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/runtime.h"

namespace sonavell::qt {

// Largest side accepted; anything bigger is refused rather than allocated.
inline constexpr int kMaxIndexedSide = 8192;

// Converts into `out`, reusing its pixels when it already has the picture's
// size. False, and `out` untouched, when the picture is unusable (no pixels or
// palette, a side that is not positive or above kMaxIndexedSide).
bool convertInto(const IndexedBitmap& image, QImage& out);

// The same into a new image; a null QImage when the picture is unusable.
QImage toQImage(const IndexedBitmap& image);

// The picture a canvas shows, as an RGB image ready to be copied to the
// screen, beside the bytes and colour table it was made from. A frame comes
// every 30 ms and mostly repeats the last one, or part of it: only the rows
// whose bytes differ are converted again.
class ShownPicture {
 public:
  // Takes the next frame. The screen rows whose pixels changed, as a
  // rectangle of the picture (empty when none did); nullopt, and nothing
  // changes, when the picture is unusable.
  std::optional<QRect> show(const IndexedBitmap& image);
  const QImage& image() const { return rgb_; }

 private:
  QImage rgb_;
  std::vector<uint8_t> bytes_;  // as the frame gave them, its row order
  std::array<PaletteEntry, 256> palette_{};
  bool bottomUp_ = false;
};

}  // namespace sonavell::qt
