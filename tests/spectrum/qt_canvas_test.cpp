// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The module on the real window runtime: the canvas it sizes, the pixels it
// paints as they appear in a grab of the canvas, and its About box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <array>
#include <vector>

#include "platform/audio.h"
#include "platform/runtime_client.h"
#include "sonavell/version.h"
#include "spectrum/frame.h"
#include "spectrum/module.h"
#include "spectrum/palette.h"
#include "spectrum/state.h"
#include "tests/support/runtime_session.h"
#include "tests/support/scripted_audio.h"

namespace sonavell::spectrum {
namespace {

using test::RuntimeSession;

// A window holding only a black canvas of the given size.
struct CanvasWindow {
  // Must stay declared before window, which is initialised from it: members are initialised in
  // declaration order.
  std::array<layout::Control, 1> controls;
  layout::Window window;
  AppImage image;

  CanvasWindow(int width, int height)
      : controls{{{.kind = layout::Kind::Canvas,
                   .name = "画板2",
                   .x = 31,
                   .y = 24,
                   .width = width,
                   .height = height,
                   .background = layout::rgb(0, 0, 0)}}},
        window{.name = "窗口1",
               .caption = "spectrum",
               .clientWidth = 700,
               .clientHeight = 400,
               .controls = controls} {
    // The image holds the address of this object's own window, so a copy of the struct would still
    // point into the original. The tests declare the CanvasWindow before the RuntimeSession, so
    // the window is destroyed after the session.
    image.mainWindow = &window;
    image.attach = [](Runtime& r) { bindRuntime(r); };
  }
};

class SpectrumOnQt : public ::testing::Test {
 protected:
  // moduleState outlives a single test, so it is emptied here; otherwise the canvas handle of an
  // earlier test's window would remain in it.
  void SetUp() override {
    scripted::reset();
    BASS_Init(-1, 44100, 0, nullptr, nullptr);
    moduleState = {};
    module = loadModule("BASS");
  }

  // Pumps the session first, so that a paint still queued can reach the widget. RGB32 pixels are
  // opaque and so compare directly with qRgb values, and two grabs share one format for ==.
  QImage grab(RuntimeSession& s) {
    QWidget* canvas = s.widget("画板2");
    s.pump(20);
    return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // Every pixel of the canvas against the frame: screen row y shows image row
  // 95 - y, screen column x image column x, in the colour table's colours.
  static int mismatches(const QImage& shot, const Frame& frame) {
    const auto table = colourTable();
    int bad = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        // y = 95 reads index x and y = 0 reads 95 × 512 + x. A shot taller than 96 rows would make
        // 95 - y negative, which wraps as size_t. Image columns from 505 on lie past the canvas
        // edge and are not compared.
        const PaletteEntry& e = table[frame[std::size_t(95 - y) * kImageWidth + x]];
        if (shot.pixel(x, y) != qRgb(e.red, e.green, e.blue)) ++bad;
      }
    return bad;
  }

  const SpectrumModule* module = nullptr;
};

class SpectrumCanvasSize : public SpectrumOnQt,
                           public ::testing::WithParamInterface<std::array<int, 2>> {};

TEST_P(SpectrumCanvasSize, IsFiveHundredFiveByNinetySixAfterInit) {
  CanvasWindow w(GetParam()[0], GetParam()[1]);
  RuntimeSession s(w.image);
  module->初始化频谱("画板2");
  EXPECT_EQ(s.widget("画板2")->size(), QSize(505, 96));
  EXPECT_EQ(s.runtime().width("画板2"), 505);
  EXPECT_EQ(s.runtime().height("画板2"), 96);
  // The handle is asked for again after the resize and must equal the one stored during
  // initialisation; the next check keeps two zeros from passing as a match.
  EXPECT_EQ(moduleState.canvas, s.runtime().canvasHandle("画板2"));
  EXPECT_NE(moduleState.canvas, 0u);
}

// Already the final size, smaller both ways, larger both ways, and a single pixel.
INSTANTIATE_TEST_SUITE_P(WhateverItWas, SpectrumCanvasSize,
                         ::testing::Values(std::array{505, 96}, std::array{200, 40},
                                           std::array{640, 300}, std::array{1, 1}));

TEST_F(SpectrumOnQt, WaveformShowsRedAtTheBottomAndGreenAtTheTop) {
  CanvasWindow w(505, 96);
  RuntimeSession s(w.image);
  module->初始化频谱("画板2");
  const HSTREAM h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  std::vector<float> samples;
  // Channel 1 stays at +1 while channel 2 steps from 0 to -1 at column 256. All 512 image columns
  // get samples although the canvas shows 505.
  for (int x = 0; x < 512; ++x) samples.insert(samples.end(), {1.0f, x < 256 ? 0.0f : -1.0f});
  scripted::setFloatData(h, samples);
  module->开始绘制频谱(h, 0);

  const QImage shot = grab(s);
  ASSERT_EQ(shot.size(), QSize(505, 96));
  // The expected frame comes from waveformFrame itself, so this covers the way from frame to
  // screen; the fixed pixels below pin orientation and colours independently.
  EXPECT_EQ(mismatches(shot, waveformFrame(2, samples)), 0);
  EXPECT_EQ(shot.pixel(0, 95), qRgb(254, 2, 0));    // channel 1 at +1: the bottom row, red
  EXPECT_EQ(shot.pixel(100, 47), qRgb(2, 254, 0));  // channel 2 silent: row 48, green
  EXPECT_EQ(shot.pixel(300, 0), qRgb(2, 254, 0));   // channel 2 at -1: the top row
  // Channel 2 left row 48 at column 256 and channel 1 lies on row 0, so this pixel is background.
  EXPECT_EQ(shot.pixel(300, 47), qRgb(0, 0, 0));
}

TEST_F(SpectrumOnQt, BarsRiseFromTheBottomInTheirGradient) {
  CanvasWindow w(505, 96);
  RuntimeSession s(w.image);
  module->初始化频谱("画板2");
  const HSTREAM h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  std::vector<float> fft(1024, 0.0f);
  fft[0] = 1.0f;
  fft[700] = 1.0f;
  scripted::setFftData(h, fft);
  module->开始绘制频谱(h, 1);

  const QImage shot = grab(s);
  ASSERT_EQ(shot.size(), QSize(505, 96));
  // Zero-filled to its full length; the copy writes 1024 values, so kFftBins must be at least
  // that.
  std::array<float, kFftBins> m{};
  std::copy(fft.begin(), fft.end(), m.begin());
  EXPECT_EQ(mismatches(shot, barFrame(m)), 0);
  // The expected colours follow red = 2 × entry and green = 256 - 2 × entry: entry 95 gives 190
  // and 66, entry 63 gives 126 and 130.
  EXPECT_EQ(shot.pixel(1, 0), qRgb(190, 66, 0));     // bar 0's top row, entry 95
  EXPECT_EQ(shot.pixel(17, 32), qRgb(126, 130, 0));  // row 63, entry 63
  EXPECT_EQ(shot.pixel(503, 0), qRgb(190, 66, 0));   // bar 27 ends at column 503
  EXPECT_EQ(shot.pixel(1, 95), qRgb(0, 0, 0));       // row 0 holds entry 0
  EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(shot.pixel(504, 0), qRgb(0, 0, 0));
}

TEST_F(SpectrumOnQt, OtherStyleLeavesTheCanvasAsItWas) {
  CanvasWindow w(505, 96);
  RuntimeSession s(w.image);
  module->初始化频谱("画板2");
  const HSTREAM h = BASS_StreamCreate(44100, 1, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  scripted::setFloatData(h, std::vector<float>(512, 0.5f));
  module->开始绘制频谱(h, 0);
  const QImage before = grab(s);
  module->开始绘制频谱(h, 2);
  module->开始绘制频谱(h, -1);
  EXPECT_EQ(grab(s), before);
  // A sample of 0.5 lies on image row (1 - 0.5) × 48 = 24, screen row 71. Finding the trace there
  // shows that the comparison above was not between two blank canvases.
  EXPECT_EQ(before.pixel(10, 95 - 24), qRgb(254, 2, 0));
}

TEST_F(SpectrumOnQt, InvalidChannelClearsTheCanvasToTheBackground) {
  CanvasWindow w(505, 96);
  RuntimeSession s(w.image);
  module->初始化频谱("画板2");
  const HSTREAM h = BASS_StreamCreate(44100, 1, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
  scripted::setFloatData(h, std::vector<float>(512, 0.5f));
  // Draws a trace first, so that the clearing after BASS_StreamFree has something to remove.
  module->开始绘制频谱(h, 0);
  BASS_StreamFree(h);
  for (int32_t style : {0, 1}) {
    module->开始绘制频谱(h, style);
    EXPECT_EQ(mismatches(grab(s), Frame{}), 0) << "style " << style;
  }
}

TEST_F(SpectrumOnQt, AboutBoxIsModalOverTheWindowUntilClosed) {
  CanvasWindow w(505, 96);
  RuntimeSession s(w.image);
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* owner = nullptr;
  bool modal = false;
  QTimer poll;
  poll.setInterval(20);
  // Runs in the event loop of the blocking call below. The box is read before the click on Ok,
  // which ends it; the captured locals are declared before the timer and so outlive it.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    owner = box->parentWidget();
    modal = box->isModal();
    box->button(QMessageBox::Ok)->click();
  });
  poll.start();
  // Nothing cancels this shot when the test ends, so the lambda captures none of the test's
  // locals.
  QTimer::singleShot(30000, [] {  // a missed box must not hang the suite
    if (QWidget* m = QApplication::activeModalWidget()) m->close();
  });
  module->弹出关于窗口(s.runtime().mainWindow());
  poll.stop();

  EXPECT_EQ(title, QString::fromUtf8("关于作者"));
  EXPECT_EQ(text,
            QString::fromUtf8(
                "作者：Sonavell "
                "\r\nQQ：sonavell\r\nEMail：sonavell@example.org\r\n\r\n版本：" SONAVELL_VERSION));
  EXPECT_EQ(icon, QMessageBox::Information);
  EXPECT_EQ(owner, s.window());
  EXPECT_TRUE(modal);
}

}  // namespace
}  // namespace sonavell::spectrum
