// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: its layout, and opening it from the help link through the
// real window runtime.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/image.h"
#include "app/windows/help_window.h"
#include "app/windows/main_window.h"
#include "tests/support/modal_driver.h"
#include "tests/support/runtime_session.h"
#include "tests/support/scripted_audio.h"

using sonavell::test::ModalDriver;
using sonavell::test::RuntimeSession;
namespace layout = sonavell::layout;
namespace scripted = sonavell::scripted;
namespace main_window = sonavell::app::main_window;

namespace {

// One row serves two checks: the layout's table entry, and the widget of the same name in the open
// window. A null resource marks a label; the picture size is that of the stored image, not of the
// box.
struct ExpectedControl {
  const char* name;
  layout::Kind kind;
  int x, y, width, height;
  const char* text;      // labels
  const char* resource;  // pictures
  int pictureWidth, pictureHeight;
};

// Rows stand in the order of the layout's own controls, which are compared by index. Each box is
// two pixels narrower than its picture (360 against 362, 504 against 506) and equally high.
const ExpectedControl kControls[] = {
    {"标签1", layout::Kind::Label, 48, 16, 192, 24, "1. 点击任务栏的喇叭看下设备名称", nullptr, 0,
     0},
    {"图片框1", layout::Kind::Picture, 48, 48, 360, 153, "", ":/help/output_device.png", 362, 153},
    {"标签2", layout::Kind::Label, 48, 224, 152, 24, "2. 选择刚才的设备名称即可", nullptr, 0, 0},
    {"图片框2", layout::Kind::Picture, 48, 256, 504, 174, "", ":/help/device_list.png", 506, 174},
};

TEST(HelpLayout, MatchesItsTable) {
  const layout::Window& w = sonavell::app::helpWindowLayout();
  EXPECT_STREQ(w.caption, "如何录制电脑声音");
  EXPECT_EQ(w.clientWidth, 606);
  EXPECT_EQ(w.clientHeight, 441);
  EXPECT_FALSE(w.minimizeButton);
  EXPECT_TRUE(w.background.set && w.background.r == 255 && w.background.g == 255 &&
              w.background.b == 255);
  // The loop reads kControls with the same index, so a differing count has to end the test here.
  ASSERT_EQ(w.controls.size(), std::size(kControls));
  for (size_t i = 0; i < w.controls.size(); ++i) {
    const layout::Control& c = w.controls[i];
    const ExpectedControl& e = kControls[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(c.name, e.name);
    EXPECT_EQ(c.kind, e.kind);
    EXPECT_EQ(c.parent, nullptr);
    EXPECT_EQ((std::array{c.x, c.y, c.width, c.height}), (std::array{e.x, e.y, e.width, e.height}));
    EXPECT_TRUE(c.visible && c.enabled);
    if (e.kind == layout::Kind::Label) {
      EXPECT_STREQ(c.text, e.text);
      EXPECT_TRUE(c.foreground.set && c.foreground.r == 255 && c.foreground.g == 80 &&
                  c.foreground.b == 128);
      EXPECT_STREQ(c.font.family, "微软雅黑");
      EXPECT_EQ(c.font.pixelSize, 12);
      EXPECT_EQ(c.font.weight, 400);
      EXPECT_EQ(c.align, layout::Align::Left);
    } else {
      EXPECT_STREQ(c.resource, e.resource);
      EXPECT_FALSE(c.background.set) << "pictures lie on the default background";
    }
  }
}

// The pictures are stored with the layout, as resources of the runtime.
TEST(HelpLayout, PicturesAreStoredPngsOfTheirSizesWithAlpha) {
  for (const auto& e : kControls) {
    if (!e.resource) continue;
    SCOPED_TRACE(e.resource);
    QFile file(QString::fromUtf8(e.resource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Keeps the reads below in range: the signature takes 8 bytes and the whole IHDR chunk 25,
    // which makes 33.
    ASSERT_GT(bytes.size(), 33);
    EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    // IHDR: width, height, then 8 bits per channel and colour type 6 (RGBA).
    auto be32 = [&](int at) {
      // PNG stores numbers with the high byte first. The casts matter where char is signed, as a
      // byte from 0x80 up would otherwise smear its sign over the higher bits. Width 362 is stored
      // as 00 00 01 6A: 256 + 106.
      return (uint8_t(bytes[at]) << 24) | (uint8_t(bytes[at + 1]) << 16) |
             (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]);
    };
    // Width starts at 16, after the signature (8), the chunk length (4) and the chunk type (4).
    EXPECT_EQ(be32(16), e.pictureWidth);
    EXPECT_EQ(be32(20), e.pictureHeight);
    EXPECT_EQ(uint8_t(bytes[24]), 8);
    EXPECT_EQ(uint8_t(bytes[25]), 6);
  }
}

class HelpWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the session is built, because start-up already calls the scripted library and
    // must not meet what an earlier test left in it.
    scripted::reset();
    session_ = std::make_unique<RuntimeSession>(*sonavell_image());
  }
  void TearDown() override { session_.reset(); }

  QWidget* link() { return session_->widget(main_window::kHelpLink); }

  // Releases `button` over the help link; `whileOpen` runs on the help
  // window once it is up, which is then closed. Returns the window (null
  // once destroyed) or null when none opened.
  QPointer<QDialog> openHelp(Qt::MouseButton button, std::function<void(QDialog*)> whileOpen) {
    // A QPointer turns null when its dialog is destroyed, so callers can still test the result
    // after the window has closed.
    QPointer<QDialog> seen;
    // Has to exist before the click, since the window opens from within it. It is declared after
    // `seen`, so it is gone before the variable its callback refers to.
    ModalDriver driver(
        [&](QWidget* modal) {
          seen = qobject_cast<QDialog*>(modal);
          if (seen && whileOpen) whileOpen(seen);
          // Runs for a modal window that is no QDialog too, and after a failed ASSERT in
          // `whileOpen`, which only leaves that function.
          modal->close();
        },
        5000);
    QTest::mouseClick(link(), button);
    RuntimeSession::pump(100);
    EXPECT_FALSE(driver.timedOut());
    return seen;
  }

  std::unique_ptr<RuntimeSession> session_;
};

// Must run while the window is open, as it checks visibility and grabs the widgets' pixels; the
// tests therefore call it through `whileOpen`.
void expectShowsItsLayout(QDialog* help) {
  EXPECT_EQ(help->windowTitle(), "如何录制电脑声音");
  EXPECT_TRUE(help->isModal());
  EXPECT_EQ(help->size(), QSize(606, 441));
  EXPECT_EQ(help->minimumSize(), help->maximumSize()) << "the user could resize it";
  const Qt::WindowFlags flags = help->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(help->palette().color(QPalette::Window), QColor(255, 255, 255));
  const QPoint offCentre = help->frameGeometry().center() - help->screen()->geometry().center();
  // The horizontal and vertical offsets are added: 3 and 5 pixels pass, 3 and 6 do not.
  EXPECT_LE(offCentre.manhattanLength(), 8) << "not centred on the screen";  // rounding, the frame
  for (const auto& e : kControls) {
    SCOPED_TRACE(e.name);
    auto* w = help->findChild<QWidget*>(QString::fromUtf8(e.name));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), QRect(e.x, e.y, e.width, e.height));
    EXPECT_TRUE(w->isVisible());
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->text(), QString::fromUtf8(e.text));
      EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(255, 80, 128));
    } else {
      // The box shows its picture from the top-left corner, clipped: the
      // picture's two rightmost columns fall outside. Where the picture is
      // see-through the background shows, so only its opaque pixels count.
      const QImage picture =
          QImage(QString::fromUtf8(e.resource)).convertToFormat(QImage::Format_ARGB32);
      const QImage shown = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      // The loop takes its bounds from the grabbed image and uses them on the picture as well, so
      // the size must be settled first.
      ASSERT_EQ(shown.size(), QSize(e.width, e.height));
      int opaque = 0, differing = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
          const QRgb p = picture.pixel(x, y);
          if (qAlpha(p) != 255) continue;
          ++opaque;
          // Adds one for each pixel whose colour differs; the mask drops the alpha byte.
          differing += (shown.pixel(x, y) & 0xffffff) != (p & 0xffffff);
        }
      // Keeps the next check from passing on nothing: a wholly transparent picture would count no
      // differences. For the 360 by 153 box more than 27540 pixels must be opaque.
      EXPECT_GT(opaque, shown.width() * shown.height() / 2);
      EXPECT_EQ(differing, 0) << "the box does not show its picture";
    }
  }
}

TEST_F(HelpWindow, OpensOnALeftReleaseOverTheLinkAndShowsItsLayout) {
  const QPointer<QDialog> help = openHelp(Qt::LeftButton, expectShowsItsLayout);
  EXPECT_TRUE(help.isNull() || !help->isVisible());
}

TEST_F(HelpWindow, RightButtonOpensNothing) {
  // The returned pointer cannot tell this, being null also for a window that opened and was
  // destroyed.
  bool opened = false;
  openHelp(Qt::RightButton, [&](QDialog*) { opened = true; });
  EXPECT_FALSE(opened);
}

TEST_F(HelpWindow, EachOpeningIsAFreshWindow) {
  QDialog* firstAddress = nullptr;
  QPointer<QDialog> first = openHelp(Qt::LeftButton, [&](QDialog* d) {
    firstAddress = d;
    d->setWindowTitle("changed while open");  // a state that must not carry over
  });
  // Proves that a window did open; otherwise the null pointer below would mean nothing.
  ASSERT_NE(firstAddress, nullptr);
  RuntimeSession::pump(50);
  EXPECT_TRUE(first.isNull()) << "the closed help window was kept";

  bool checked = false;
  openHelp(Qt::LeftButton, [&](QDialog* d) {
    checked = true;
    // The title check in here fails if the changed title carried over.
    expectShowsItsLayout(d);
  });
  EXPECT_TRUE(checked);
}

// From the keyboard alone: Tab reaches the link among the main window's other
// controls (those that start disabled are passed over), Space or Enter opens
// the help window, Escape closes it.
TEST_F(HelpWindow, TabReachesTheLinkAndSpaceOrEnterOpensTheHelpWindow) {
  QWidget* window = session_->window();
  window->activateWindow();
  // Focus belongs to the active window, so no key is sent until this one is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  std::vector<std::string> stops;
  // Seven presses, one for each entry of the cycle below, make one full round.
  for (int i = 0; i < 7; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                    Qt::Key_Tab);
    stops.push_back(
        QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
  }
  // The bars button is enabled but has no entry: Qt gives an exclusive group of radio buttons a
  // single tab stop, the checked one.
  const std::vector<std::string> cycle = {main_window::kDeviceList,  main_window::kRateList,
                                          main_window::kFormatList,  main_window::kMonitorCheck,
                                          main_window::kHelpLink,    main_window::kWaveformRadio,
                                          main_window::kRecordButton};
  // The round may begin at any entry, so the cycle is turned to start at the first stop seen.
  // Starting at the format list, the device and rate lists are expected last.
  const auto first = std::find(cycle.begin(), cycle.end(), stops.front());
  ASSERT_NE(first, cycle.end()) << stops.front();
  std::vector<std::string> expected(first, cycle.end());
  expected.insert(expected.end(), cycle.begin(), first);
  EXPECT_EQ(stops, expected);

  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
    SCOPED_TRACE(key);
    window->activateWindow();
    link()->setFocus(Qt::TabFocusReason);  // Tab reaches it, as above
    // New for each key, so the title seen after Space cannot pass for the one after Enter.
    QString opened;
    ModalDriver driver([&](QWidget* modal) {
      opened = modal->windowTitle();
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    QTest::keyClick(link(), key);
    EXPECT_EQ(opened, QStringLiteral("如何录制电脑声音"));
    EXPECT_FALSE(driver.timedOut()) << "Escape did not close the help window";
    // A window still open here would also block the link for the next key.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

// The main window's timers go on behind the help window: the indicator label
// keeps blinking every 700 ms while it is open.
TEST_F(HelpWindow, MainWindowTimersKeepTickingBehindIt) {
  int flips = 0;
  openHelp(Qt::LeftButton, [&](QDialog*) {
    bool last = session_->runtime().visible(main_window::kIndicatorLabel);
    // 80 steps of 20 ms cover 1600 ms, which holds at least two 700 ms ticks wherever in the blink
    // the window opens. Steps this short do not skip over a change and its reversal.
    for (int waited = 0; waited < 1600; waited += 20) {
      RuntimeSession::pump(20);
      const bool now = session_->runtime().visible(main_window::kIndicatorLabel);
      flips += now != last;
      last = now;
    }
  });
  // Also fails when no window opened, as the count then stays 0.
  EXPECT_GE(flips, 2);
}

}  // namespace
