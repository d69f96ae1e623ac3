#include "platform/qt/indexed_image.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace sonavell::qt {

namespace {

// A spectrum frame is mostly background (index 0): eight background pixels
// at a time are filled without looking each one up.
void convertRow(const uint8_t* src, QRgb* dst, size_t width, const QRgb* colours) {
  const QRgb background = colours[0];
  size_t x = 0;
  // With a width of 20 this handles x = 0 and x = 8; the loop after it converts the last 4 pixels
  // singly.
  for (; x + 8 <= width; x += 8) {
    uint64_t eight;
    // Copied rather than read through a cast pointer, as src + x need not be aligned for a 64-bit
    // load.
    std::memcpy(&eight, src + x, sizeof eight);
    if (eight == 0) {
      for (size_t k = 0; k < 8; ++k) dst[x + k] = background;
    } else {
      for (size_t k = 0; k < 8; ++k) dst[x + k] = colours[src[x + k]];
    }
  }
  for (; x < width; ++x) dst[x] = colours[src[x]];
}

}  // namespace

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
    convertRow(src, dst, width, colours.data());
  }
  return true;
}

QImage toQImage(const IndexedImage& image) {
  QImage out;
  return convertInto(image, out) ? out : QImage();
}

}  // namespace sonavell::qt
