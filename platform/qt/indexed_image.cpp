#include "platform/qt/indexed_image.h"

#include <array>

namespace sonavell::qt {

bool convertInto(const IndexedImage& image, QImage& out) {
  if (!image.pixels || !image.palette) return false;
  if (image.width <= 0 || image.height <= 0) return false;
  if (image.width > kMaxIndexedSide || image.height > kMaxIndexedSide) return false;

  std::array<QRgb, 256> colours;
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = image.palette[i];
    colours[i] = qRgb(e.red, e.green, e.blue);
  }
  // A frame arrives every 30 ms at the same size: its pixels are reused
  // rather than allocated and faulted in again each time.
  if (out.width() != image.width || out.height() != image.height ||
      out.format() != QImage::Format_RGB32)
    out = QImage(image.width, image.height, QImage::Format_RGB32);
  const size_t width = static_cast<size_t>(image.width);
  for (int row = 0; row < image.height; ++row) {
    // A bottom-up picture keeps its lowest screen row first.
    const int screenRow = image.bottomUp ? image.height - 1 - row : row;
    const uint8_t* src = image.pixels + static_cast<size_t>(row) * width;
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(screenRow));
    for (size_t x = 0; x < width; ++x) dst[x] = colours[src[x]];
  }
  return true;
}

QImage toQImage(const IndexedImage& image) {
  QImage out;
  return convertInto(image, out) ? out : QImage();
}

}  // namespace sonavell::qt
