// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/indexed_bitmap.h"

#include <algorithm>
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
  // Stops while fewer than eight pixels remain: with a width of 20, blocks start at 0 and 8, and
  // the last loop converts pixels 16 to 19.
  for (; x + 8 <= width; x += 8) {
    uint64_t eight;
    // Copied rather than read through a cast pointer, since src + x need not be aligned for a
    // 64-bit read. The test against zero holds in either byte order.
    std::memcpy(&eight, src + x, sizeof eight);
    if (eight == 0) {
      for (size_t k = 0; k < 8; ++k) dst[x + k] = background;
    } else {
      for (size_t k = 0; k < 8; ++k) dst[x + k] = colours[src[x + k]];
    }
  }
  for (; x < width; ++x) dst[x] = colours[src[x]];
}

// The bound on both sides also keeps later products small: at most 8192 * 8192 = 67108864 pixels.
bool usable(const IndexedBitmap& image) {
  if (!image.pixels || !image.palette) return false;
  if (image.width <= 0 || image.height <= 0) return false;
  return image.width <= kMaxIndexedSide && image.height <= kMaxIndexedSide;
}

// Reads 256 entries whatever the picture uses, so the palette must hold that many; in return any
// pixel byte is a valid index. qRgb makes each colour opaque.
std::array<QRgb, 256> coloursOf(const PaletteEntry* palette) {
  std::array<QRgb, 256> colours;
  for (int i = 0; i < 256; ++i)
    colours[i] = qRgb(palette[i].red, palette[i].green, palette[i].blue);
  return colours;
}

bool samePalette(const PaletteEntry* a, const PaletteEntry* b) {
  for (int i = 0; i < 256; ++i)
    if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
  return true;
}

// The same formula maps both ways. With a height of 4, bottom-up row 0 goes to screen row 3 and
// row 3 to screen row 0.
int screenRowOf(const IndexedBitmap& image, int row) {
  // A bottom-up picture keeps its lowest screen row first.
  return image.bottomUp ? image.height - 1 - row : row;
}

}  // namespace

bool convertInto(const IndexedBitmap& image, QImage& out) {
  if (!usable(image)) return false;
  const std::array<QRgb, 256> colours = coloursOf(image.palette);
  // A frame arrives every 30 ms at the same size: its pixels are reused
  // rather than allocated and faulted in again each time.
  if (out.width() != image.width || out.height() != image.height ||
      out.format() != QImage::Format_RGB32)
    out = QImage(image.width, image.height, QImage::Format_RGB32);
  const size_t width = static_cast<size_t>(image.width);
  for (int row = 0; row < image.height; ++row) {
    // Source rows are packed, with no padding between them: row r starts at r * width.
    const uint8_t* src = image.pixels + static_cast<size_t>(row) * width;
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(screenRowOf(image, row)));
    convertRow(src, dst, width, colours.data());
  }
  return true;
}

QImage toQImage(const IndexedBitmap& image) {
  QImage out;
  return convertInto(image, out) ? out : QImage();
}

std::optional<QRect> ShownPicture::show(const IndexedBitmap& image) {
  if (!usable(image)) return std::nullopt;
  const size_t width = static_cast<size_t>(image.width);
  const size_t bytes = width * static_cast<size_t>(image.height);
  // The first frame never matches, as the null rgb_ is 0 by 0 and a usable picture is not. A
  // changed palette can recolour rows whose bytes are the same, so it too forces a full
  // conversion.
  const bool sameLayout = rgb_.width() == image.width && rgb_.height() == image.height &&
                          bottomUp_ == image.bottomUp &&
                          samePalette(palette_.data(), image.palette);
  if (!sameLayout) {
    convertInto(image, rgb_);
    bytes_.assign(image.pixels, image.pixels + bytes);
    std::copy(image.palette, image.palette + 256, palette_.begin());
    bottomUp_ = image.bottomUp;
    return rgb_.rect();
  }
  const std::array<QRgb, 256> colours = coloursOf(image.palette);
  // An empty range to begin with: bottom stays below top unless some row differs.
  int top = image.height, bottom = -1;
  for (int row = 0; row < image.height; ++row) {
    const uint8_t* src = image.pixels + static_cast<size_t>(row) * width;
    uint8_t* kept = bytes_.data() + static_cast<size_t>(row) * width;
    if (std::memcmp(src, kept, width) == 0) continue;
    // The kept bytes must follow rgb_, or the next frame would be compared with a row no longer
    // shown.
    std::memcpy(kept, src, width);
    const int screenRow = screenRowOf(image, row);
    convertRow(src, reinterpret_cast<QRgb*>(rgb_.scanLine(screenRow)), width, colours.data());
    top = std::min(top, screenRow);
    bottom = std::max(bottom, screenRow);
  }
  if (bottom < top) return QRect();
  // One span covers all changes, including unchanged rows between them. In a bottom-up picture 100
  // high, changed rows 10 and 12 are screen rows 89 and 87, giving top 87 and height 3.
  return QRect(0, top, image.width, bottom - top + 1);
}

}  // namespace sonavell::qt
