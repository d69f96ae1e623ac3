// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Canvas drawing: the directly painted picture comes and goes, the lines stay.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <array>
#include <vector>

#include "platform/qt/indexed_bitmap.h"
#include "tests/platform/runtime/test_window.h"

namespace sonavell::test {
namespace {

std::array<PaletteEntry, 256> grey() {
  std::array<PaletteEntry, 256> p{};
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    p[i] = {v, v, v, 0};
  }
  return p;
}

TEST(IndexedBitmap, RowsColoursAndRefusals) {
  std::array<PaletteEntry, 256> palette = grey();
  palette[1] = {0, 0, 255, 0};                  // blue, green, red: pure red
  palette[2] = {255, 0, 0, 0};                  // pure blue
  const uint8_t pixels[] = {1, 1, 1, 2, 2, 2};  // 3 × 2
  struct Case {
    bool bottomUp;
    QRgb top, bottom;
  };
  for (const Case& c : {Case{true, qRgb(0, 0, 255), qRgb(255, 0, 0)},
                        Case{false, qRgb(255, 0, 0), qRgb(0, 0, 255)}}) {
    SCOPED_TRACE(c.bottomUp);
    const QImage img = qt::toQImage({pixels, 3, 2, c.bottomUp, palette.data()});
    ASSERT_EQ(img.size(), QSize(3, 2));
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(img.pixel(x, 0), c.top);
      EXPECT_EQ(img.pixel(x, 1), c.bottom);
    }
  }
  const IndexedBitmap refused[] = {
      {nullptr, 3, 2, true, palette.data()},
      {pixels, 3, 2, true, nullptr},
      {pixels, 0, 2, true, palette.data()},
      {pixels, 3, -1, true, palette.data()},
      {pixels, qt::kMaxIndexedSide + 1, 1, true, palette.data()},
  };
  for (const IndexedBitmap& r : refused) EXPECT_TRUE(qt::toQImage(r).isNull());
}

// Rows of background runs of every length and place around the eight-pixel
// steps the conversion takes, in widths that do and do not end on a step;
// each pixel must read its own palette entry, the background included.
TEST(IndexedBitmap, EveryPixelReadsItsPaletteEntryWhateverTheRunsOfBackground) {
  std::array<PaletteEntry, 256> palette;
  for (int i = 0; i < 256; ++i)
    palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                  static_cast<uint8_t>(i * 7), 0};
  for (const int width : {1, 7, 8, 9, 16, 23, 512, 517}) {
    SCOPED_TRACE(width);
    const int height = 24;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    // Row r: background everywhere but a pixel every (r + 1) places, from
    // place r % 11 on; the last rows are all background and all colour.
    for (int row = 0; row < height; ++row)
      for (int x = 0; x < width; ++x) {
        uint8_t& p = pixels[static_cast<size_t>(row) * width + x];
        if (row == height - 2)
          p = 0;
        else if (row == height - 1)
          p = static_cast<uint8_t>(1 + (x % 255));
        else
          p = (x >= row % 11 && (x - row % 11) % (row + 1) == 0)
                  ? static_cast<uint8_t>(1 + (x + row) % 255)
                  : 0;
      }
    const QImage img = qt::toQImage({pixels.data(), width, height, false, palette.data()});
    ASSERT_EQ(img.size(), QSize(width, height));
    int wrong = 0;
    for (int row = 0; row < height; ++row)
      for (int x = 0; x < width; ++x) {
        const PaletteEntry& e = palette[pixels[static_cast<size_t>(row) * width + x]];
        wrong += img.pixel(x, row) != qRgb(e.red, e.green, e.blue);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// What the canvas converts again for a frame: nothing for a repeat, the
// screen rows that differ otherwise, everything when the layout or the
// colours change; and the kept image is always the frame's own pixels.
TEST(ShownPicture, ConvertsOnlyTheRowsThatDifferFromTheLastFrame) {
  const std::array<PaletteEntry, 256> g = grey();
  std::array<PaletteEntry, 256> other = grey();
  other[3] = {0, 0, 255, 0};
  std::vector<uint8_t> first(6 * 5, 0);  // 6 × 5, one value per row: 1 + row
  for (int row = 0; row < 5; ++row)
    for (int x = 0; x < 6; ++x) first[row * 6 + x] = static_cast<uint8_t>(1 + row);
  auto changed = [&](std::initializer_list<std::pair<int, int>> rowsAndColumns) {
    std::vector<uint8_t> p = first;
    for (auto [row, x] : rowsAndColumns) p[row * 6 + x] = 200;
    return p;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
    bool bottomUp;
    const PaletteEntry* palette;
    QRect expected;  // screen rows, after `first` bottom-up in grey
  };
  const Case cases[] = {
      {"repeat", first, true, g.data(), QRect()},
      {"one pixel of the bottom row", changed({{0, 5}}), true, g.data(), QRect(0, 4, 6, 1)},
      {"rows 1 and 3", changed({{1, 0}, {3, 2}}), true, g.data(), QRect(0, 1, 6, 3)},
      {"the top row", changed({{4, 0}}), true, g.data(), QRect(0, 0, 6, 1)},
      {"another colour table", first, true, other.data(), QRect(0, 0, 6, 5)},
      {"top-down", first, false, g.data(), QRect(0, 0, 6, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qt::ShownPicture shown;
    ASSERT_EQ(shown.show({first.data(), 6, 5, true, g.data()}), QRect(0, 0, 6, 5));
    EXPECT_EQ(shown.show({c.pixels.data(), 6, 5, c.bottomUp, c.palette}), c.expected);
    EXPECT_EQ(shown.image(), qt::toQImage({c.pixels.data(), 6, 5, c.bottomUp, c.palette}));
  }
  qt::ShownPicture shown;
  ASSERT_TRUE(shown.show({first.data(), 6, 5, true, g.data()}));
  EXPECT_FALSE(shown.show({nullptr, 6, 5, true, g.data()}));
  EXPECT_EQ(shown.image(), qt::toQImage({first.data(), 6, 5, true, g.data()}))
      << "a refused frame changed the picture";
}

// Counts the paints a widget gets and the region they cover.
class PaintSpy : public QObject {
 public:
  int paints = 0;
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      painted += static_cast<QPaintEvent*>(e)->region();
    }
    return false;
  }
};

class Canvas : public ::testing::Test {
 protected:
  QImage shot() {
    w.s().pump(10);
    return w.s().widget("画板A")->grab().toImage();
  }
  // A 100 × 4 bottom-up picture, wider than the canvas: index = 1 + row.
  void paintBands() {
    pixels.assign(100 * 4, 0);
    for (int row = 0; row < 4; ++row)
      for (int x = 0; x < 100; ++x) pixels[row * 100 + x] = static_cast<uint8_t>(1 + row);
    palette = grey();
    for (int i = 1; i <= 4; ++i) palette[i] = {0, 0, static_cast<uint8_t>(60 * i), 0};
    w.rt().paintIndexed(w.rt().canvasHandle("画板A"),
                        {pixels.data(), 100, 4, true, palette.data()});
  }
  static QRgb red(int level) { return qRgb(level, 0, 0); }

  TestWindow w;
  std::vector<uint8_t> pixels;
  std::array<PaletteEntry, 256> palette{};
};

TEST_F(Canvas, APictureGoesToTheTopLeftCornerClippedToTheCanvas) {
  paintBands();
  const QImage img = shot();
  ASSERT_EQ(img.size(), QSize(64, 32));
  // Bottom-up: the last row of the picture is the top row on screen.
  EXPECT_EQ(img.pixel(0, 0), red(240));
  EXPECT_EQ(img.pixel(63, 0), red(240));
  EXPECT_EQ(img.pixel(10, 3), red(60));
  EXPECT_EQ(img.pixel(10, 4), qRgb(0, 0, 0));  // below the picture: the background
}

TEST_F(Canvas, RepaintAndClearRemoveThePictureButKeepTheLines) {
  w.rt().drawLine("画板A", 0, 31, 63, 31);
  for (auto remove : {&Runtime::repaint, &Runtime::clear}) {
    paintBands();
    ASSERT_EQ(shot().pixel(5, 0), red(240));
    (w.rt().*remove)("画板A");
    const QImage img = shot();
    EXPECT_EQ(img.pixel(5, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(5, 31), qRgb(10, 200, 30));
    EXPECT_EQ(img.pixel(63, 31), qRgb(10, 200, 30));
    EXPECT_EQ(img.pixel(5, 30), qRgb(0, 0, 0));
  }
}

TEST_F(Canvas, EachPictureReplacesTheLastWholeWhatEverItsSize) {
  paintBands();
  ASSERT_EQ(shot().pixel(50, 1), red(180));
  // Frames reuse the canvas's pixel buffer: a smaller one must leave nothing
  // of the larger one behind, and a same-size one must show its own pixels.
  const std::array<PaletteEntry, 256> g = grey();
  const std::vector<uint8_t> small(8 * 2, 9);
  w.rt().paintIndexed(w.rt().canvasHandle("画板A"), {small.data(), 8, 2, true, g.data()});
  QImage img = shot();
  EXPECT_EQ(img.pixel(7, 1), qRgb(9, 9, 9));
  EXPECT_EQ(img.pixel(50, 1), qRgb(0, 0, 0));
  const std::vector<uint8_t> other(8 * 2, 20);
  w.rt().paintIndexed(w.rt().canvasHandle("画板A"), {other.data(), 8, 2, true, g.data()});
  EXPECT_EQ(shot().pixel(7, 1), qRgb(20, 20, 20));
}

TEST_F(Canvas, AFrameLikeTheLastPaintsNothingAndAChangedOnePaintsOnlyItsRowsWithTheirPixels) {
  w.rt().drawLine("画板A", 5, 0, 5, 31);  // crosses the row that will change
  paintBands();
  shot();
  QWidget* canvas = w.s().widget("画板A");
  PaintSpy spy;
  canvas->installEventFilter(&spy);
  // The same bytes again, from another buffer, as the next tick hands them.
  std::vector<uint8_t> next = pixels;
  const CanvasHandle handle = w.rt().canvasHandle("画板A");
  w.rt().paintIndexed(handle, {next.data(), 100, 4, true, palette.data()});
  w.s().pump(20);
  EXPECT_EQ(spy.paints, 0) << "an unchanged frame was painted again";

  // Picture row 1 is screen row 2: only that row, clipped to the canvas.
  next[1 * 100 + 10] = 4;
  next[1 * 100 + 70] = 3;  // outside the canvas: still part of the row
  w.rt().paintIndexed(handle, {next.data(), 100, 4, true, palette.data()});
  w.s().pump(20);
  EXPECT_GE(spy.paints, 1);
  EXPECT_EQ(spy.painted, QRegion(0, 2, 64, 1));
  canvas->removeEventFilter(&spy);

  const QImage img = shot();
  int wrong = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      QRgb want = qRgb(0, 0, 0);
      if (y < 4) want = red(60 * next[(3 - y) * 100 + x]);
      if (x == 5) want = qRgb(10, 200, 30);  // the line stays over the picture
      wrong += img.pixel(x, y) != want;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Canvas, LinesSurviveEveryRepaintAndAWindowRepaint) {
  w.rt().drawLine("画板A", 0, 0, 64, 0);
  w.rt().drawLine("画板A", 3, 0, 3, 31);
  for (int i = 0; i < 3; ++i) {
    w.rt().repaint("画板A");
    w.s().window()->repaint();
    const QImage img = shot();
    EXPECT_EQ(img.pixel(40, 0), qRgb(10, 200, 30));
    EXPECT_EQ(img.pixel(3, 20), qRgb(10, 200, 30));
    EXPECT_EQ(img.pixel(20, 20), qRgb(0, 0, 0));
  }
}

TEST_F(Canvas, ZeroUnknownOrStaleHandlesAndBadPicturesPaintNothing) {
  const std::array<PaletteEntry, 256> white = [] {
    std::array<PaletteEntry, 256> p{};
    p.fill({255, 255, 255, 0});
    return p;
  }();
  const std::vector<uint8_t> px(64 * 32, 7);
  const CanvasHandle real = w.rt().canvasHandle("画板A");
  ASSERT_NE(real, 0u);
  EXPECT_EQ(w.rt().canvasHandle("画板A"), real);
  int stack = 0;
  for (CanvasHandle h : {CanvasHandle{0}, real + 1, reinterpret_cast<CanvasHandle>(&stack),
                         reinterpret_cast<CanvasHandle>(w.s().widget("按钮A"))}) {
    w.rt().paintIndexed(h, {px.data(), 64, 32, true, white.data()});
  }
  w.rt().paintIndexed(real, {px.data(), 64, 32, true, nullptr});
  w.rt().paintIndexed(real, {nullptr, 64, 32, true, white.data()});
  EXPECT_EQ(shot().pixel(10, 10), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace sonavell::test
