// The stand-in for putting a device-independent 8-bit bitmap on a window:
// the indexed picture becomes an RGB image, top row first.
#pragma once

#include <QImage>

#include "platform/runtime.h"

namespace sonavell::qt {

// Largest side accepted; anything bigger is refused rather than allocated.
inline constexpr int kMaxIndexedSide = 8192;

// A null QImage when the picture is unusable (no pixels or palette, a side
// that is not positive or above kMaxIndexedSide).
QImage toQImage(const IndexedImage& image);

}  // namespace sonavell::qt
