// The stand-in for putting a device-independent 8-bit bitmap on a window:
// the indexed picture becomes an RGB image, top row first.
#pragma once

#include <QImage>

#include "platform/runtime.h"

namespace sonavell::qt {

// Largest side accepted; anything bigger is refused rather than allocated.
inline constexpr int kMaxIndexedSide = 8192;

// Converts into `out`, reusing its pixels when it already has the picture's
// size. False, and `out` untouched, when the picture is unusable (no pixels or
// palette, a side that is not positive or above kMaxIndexedSide).
bool convertInto(const IndexedImage& image, QImage& out);

// The same into a new image; a null QImage when the picture is unusable.
QImage toQImage(const IndexedImage& image);

}  // namespace sonavell::qt
