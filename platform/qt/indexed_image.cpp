#include "platform/qt/indexed_image.h"

namespace sonavell::qt {

QImage toQImage(const IndexedImage& image) {
  if (!image.pixels || !image.palette) return {};
  if (image.width <= 0 || image.height <= 0) return {};
  if (image.width > kMaxIndexedSide || image.height > kMaxIndexedSide) return {};

  QList<QRgb> colours(256);
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = image.palette[i];
    colours[i] = qRgb(e.red, e.green, e.blue);
  }
  QImage out(image.width, image.height, QImage::Format_RGB32);
  const size_t width = static_cast<size_t>(image.width);
  for (int row = 0; row < image.height; ++row) {
    // A bottom-up picture keeps its lowest screen row first.
    const int screenRow = image.bottomUp ? image.height - 1 - row : row;
    const uint8_t* src = image.pixels + static_cast<size_t>(row) * width;
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(screenRow));
    for (size_t x = 0; x < width; ++x) dst[x] = colours[src[x]];
  }
  return out;
}

}  // namespace sonavell::qt
