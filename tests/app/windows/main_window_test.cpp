// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the user first sees it: every control where the layout
// puts it, as it looks and in the state it starts in, built by the real runtime.
#include "app/windows/main_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <optional>
#include <vector>

#include "platform/qt/canvas_widget.h"
#include "platform/qt/shape_widget.h"
#include "tests/support/runtime_session.h"

namespace sonavell {
namespace {

using test::RuntimeSession;

// Ticks of the indicator timer, with when they came.
std::vector<qint64> indicatorTicks;
// Restarted in SetUp just before the session is built, so every recorded tick is measured from
// before the window existed.
QElapsedTimer sinceStart;
// Takes the place of the application's indicator handler: it only notes the time and leaves the
// label alone, so ticks arriving during a test can't disturb the laid-out state being checked.
void onIndicatorTick() { indicatorTicks.push_back(sinceStart.elapsed()); }

// The indicator timer is the only thing bound here. Clicks in these tests therefore exercise the
// controls' own behaviour, not the recording handlers.
const layout::Binding kBindings[] = {{"时钟3", layout::Event::Tick, onIndicatorTick}};

// Pairs the application's real layout with the test's own binding table.
AppImage mainImage() {
  AppImage image;
  image.mainWindow = &app::mainWindowLayout();
  image.bindings = kBindings;
  return image;
}

// Builds a new runtime session for each test, so a radio clicked or a window resized in one test
// has no effect on the next.
class MainWindow : public ::testing::Test {
 protected:
  // The order matters. The tick list is global and outlives a test, so it is emptied first, and
  // the clock must be running before emplace() because the indicator timer starts while the window
  // is being made.
  void SetUp() override {
    indicatorTicks.clear();
    sinceStart.start();
    session.emplace(image);
  }
  // Valid only once SetUp has filled the optional.
  RuntimeSession& s() { return *session; }

  // Declared before the session, so it is initialised first and destroyed last, and outlives the
  // session built from it.
  AppImage image = mainImage();
  // Optional so that construction waits for SetUp, after the clock has been started.
  std::optional<RuntimeSession> session;
};

// The kind chooses both the widget class that isKind expects and the palette role or property that
// the colour helpers read.
enum class K { Canvas, Label, List, Check, Radio, Button, Shape, Edit };

struct Rgb {
  int r, g, b;
};
// Marks a colour that is not checked. The test looks only at whether r is negative, which no real
// component can be.
constexpr Rgb kNone{-1, -1, -1};

struct Expected {
  const char* name;
  K kind;
  const char* parent;  // nullptr: the window
  // Relative to the parent, as QWidget::geometry() is. 编辑框2 at 20,2 sits in 外形框2 at 79,0 on 画板1 at
  // 0,336, which puts it at 99,338 in the window.
  int x, y, w, h;
  const char* text;
  // The enabled value is the control's own setting as the runtime reports it, not the effective
  // one: 编辑框1 is listed as enabled although its parent 外形框1 is disabled.
  bool visible, enabled;
  Rgb fg, bg;
  int pixelSize;
  bool underline;
};

// What the user sees when the window opens.
// One control a line, as the layout lists them.
// clang-format off
const Expected kControls[] = {
    {"画板2", K::Canvas, nullptr, 31, 24, 505, 96, "", true, true, kNone, {0, 0, 0}, 12, false},
    {"标签4", K::Label, "画板2", 169, 36, 168, 24, "等待录音中", false, true, {255, 255, 255}, {0, 0, 0}, 14, false},
    {"标签1", K::Label, nullptr, 40, 156, 64, 16, "录音设备：", true, true, {96, 96, 96}, {255, 255, 255}, 12, false},
    {"组合框1", K::List, nullptr, 112, 152, 408, 25, "", true, true, {0, 0, 0}, {255, 255, 255}, 12, false},
    {"标签2", K::Label, nullptr, 40, 205, 64, 16, "录音质量：", true, true, {96, 96, 96}, {255, 255, 255}, 12, false},
    {"组合框2", K::List, nullptr, 112, 200, 216, 25, "22050 Hz (FM调频广播音质)", true, true, {0, 0, 0}, {255, 255, 255}, 12, false},
    {"标签3", K::Label, nullptr, 360, 205, 64, 16, "输出位率：", true, true, {96, 96, 96}, {255, 255, 255}, 12, false},
    {"组合框3", K::List, nullptr, 432, 200, 88, 25, "16 Bit", true, true, {0, 0, 0}, {255, 255, 255}, 12, false},
    {"选择框1", K::Check, nullptr, 112, 240, 92, 24, "实时回放录音", true, true, {0, 0, 0}, {255, 255, 255}, 12, false},
    {"标签5", K::Label, nullptr, 224, 243, 104, 16, "如何录制电脑声音？", true, true, {255, 0, 0}, {255, 255, 255}, 12, true},
    {"单选框1", K::Radio, nullptr, 344, 245, 80, 16, "波浪频谱图", true, true, {0, 0, 0}, {255, 255, 255}, 12, false},
    {"单选框2", K::Radio, nullptr, 440, 245, 80, 16, "柱形频谱图", true, true, {0, 0, 0}, {255, 255, 255}, 12, false},
    {"按钮1", K::Button, nullptr, 48, 280, 112, 31, "开始录音", true, true, kNone, kNone, 12, false},
    {"按钮4", K::Button, nullptr, 168, 280, 112, 31, "暂停录音", true, false, kNone, kNone, 12, false},
    {"按钮2", K::Button, nullptr, 288, 280, 112, 31, "试听录音", true, false, kNone, kNone, 12, false},
    {"按钮3", K::Button, nullptr, 408, 280, 112, 31, "保存录音", true, false, kNone, kNone, 12, false},
    {"画板1", K::Canvas, nullptr, 0, 336, 568, 24, "", true, true, kNone, kNone, 12, false},
    {"外形框1", K::Shape, "画板1", 0, 0, 80, 24, "", true, false, kNone, kNone, 12, false},
    {"编辑框1", K::Edit, "外形框1", 20, 2, 40, 14, "停止中", true, true, {0, 164, 0}, kNone, 12, false},
    {"外形框2", K::Shape, "画板1", 79, 0, 150, 24, "", true, false, kNone, kNone, 12, false},
    {"编辑框2", K::Edit, "外形框2", 20, 2, 125, 21, "录制时间 00:00:00", true, true, {0, 0, 0}, kNone, 12, false},
    {"外形框3", K::Shape, "画板1", 228, 0, 150, 24, "", true, false, kNone, kNone, 12, false},
    {"编辑框3", K::Edit, "外形框3", 20, 2, 125, 21, "每帧大小 0 字节", true, true, {0, 0, 0}, kNone, 12, false},
    {"外形框4", K::Shape, "画板1", 377, 0, 150, 24, "", true, false, kNone, kNone, 12, false},
    {"编辑框4", K::Edit, "外形框4", 20, 2, 125, 21, "文件大小 0 字节", true, true, {0, 0, 0}, kNone, 12, false},
};
// clang-format on

bool isKind(QWidget* w, K k) {
  // A failed cast gives null, which converts to false. The casts accept subclasses too, so a
  // widget derived from the expected Qt class still passes.
  switch (k) {
    case K::Canvas: return dynamic_cast<qt::CanvasWidget*>(w);
    case K::Label: return qobject_cast<QLabel*>(w);
    case K::List: return qobject_cast<QComboBox*>(w);
    case K::Check: return qobject_cast<QCheckBox*>(w);
    case K::Radio: return qobject_cast<QRadioButton*>(w);
    case K::Button: return qobject_cast<QPushButton*>(w);
    case K::Shape: return dynamic_cast<qt::ShapeWidget*>(w);
    case K::Edit: return qobject_cast<QLineEdit*>(w);
  }
  // Reached only by a value outside the enumerators. With no default case, the compiler can warn
  // when a new kind is left out.
  return false;
}

// Edits and lists draw their text with the Text role, the other kinds are read through WindowText.
// The colour comes from the palette's current group, so a readout inside a disabled cell is
// checked with its disabled colour.
QColor textColour(QWidget* w, K k) {
  const QPalette& p = w->palette();
  return p.color(k == K::Edit || k == K::List ? QPalette::Text : QPalette::WindowText);
}

// A canvas keeps its background as a property of its own, so the palette is not consulted for it.
// A list's field is filled with Base, the remaining kinds use Window.
QColor backColour(QWidget* w, K k) {
  if (k == K::Canvas) return dynamic_cast<qt::CanvasWidget*>(w)->background();
  return w->palette().color(k == K::List ? QPalette::Base : QPalette::Window);
}

TEST_F(MainWindow, EveryControlStartsWhereAndAsItIsLaidOut) {
  for (const Expected& e : kControls) {
    SCOPED_TRACE(e.name);
    QWidget* w = s().widget(e.name);
    // Fatal, because the checks below dereference the widget.
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(isKind(w, e.kind));
    QWidget* parent = e.parent ? s().widget(e.parent) : s().window();
    EXPECT_EQ(w->parentWidget(), parent);
    EXPECT_EQ(w->geometry(), QRect(e.x, e.y, e.w, e.h));
    EXPECT_EQ(s().runtime().text(e.name), e.text);
    EXPECT_EQ(s().runtime().visible(e.name), e.visible);
    EXPECT_EQ(s().runtime().enabled(e.name), e.enabled);
    // Asks Qt as well as the runtime: isVisible() is true only when the ancestors are shown too,
    // so this also proves that the window is open.
    EXPECT_EQ(w->isVisible(), e.visible);
    if (e.fg.r >= 0) {
      EXPECT_EQ(textColour(w, e.kind), QColor(e.fg.r, e.fg.g, e.fg.b));
    }
    if (e.bg.r >= 0) {
      EXPECT_EQ(backColour(w, e.kind), QColor(e.bg.r, e.bg.g, e.bg.b));
    }
    EXPECT_EQ(w->font().family(), QStringLiteral("微软雅黑"));
    // family() above returns the name that was requested, while QFontInfo returns the font
    // actually matched. This check therefore needs a system where the requested family resolves to
    // this one.
    EXPECT_EQ(QFontInfo(w->font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
    EXPECT_EQ(w->font().pixelSize(), e.pixelSize);
    EXPECT_EQ(w->font().weight(), QFont::Normal);
    EXPECT_EQ(w->font().underline(), e.underline);
  }
}

TEST_F(MainWindow, LooksOfTheStatusStripAndAlignments) {
  // The strip keeps the default background; its pen and the cells' outlines are light grey.
  auto* strip = s().widget<qt::CanvasWidget>("画板1");
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->background(), s().window()->style()->standardPalette().color(QPalette::Window));
  EXPECT_EQ(strip->pen(), QColor(215, 215, 215));
  for (const char* cell : {"外形框1", "外形框2", "外形框3", "外形框4"}) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(s().widget<qt::ShapeWidget>(cell)->outline(), QColor(215, 215, 215));
  }
  // A disabled cell keeps its readout's colours: the status text stays green.
  auto* status = s().widget<QLineEdit>("编辑框1");
  // The edit is disabled only through its cell, since isEnabled() takes the ancestors into
  // account.
  EXPECT_FALSE(status->isEnabled());
  // Names the Disabled group explicitly, because that is the group Qt paints with while the cell
  // is disabled.
  EXPECT_EQ(status->palette().color(QPalette::Disabled, QPalette::Text), QColor(0, 164, 0));
  EXPECT_FALSE(status->hasFrame());

  struct AlignCase {
    const char* name;
    Qt::Alignment align;
  };
  for (const AlignCase& a : {AlignCase{"标签1", Qt::AlignRight | Qt::AlignVCenter},
                             AlignCase{"标签2", Qt::AlignRight | Qt::AlignVCenter},
                             AlignCase{"标签3", Qt::AlignRight | Qt::AlignVCenter},
                             AlignCase{"标签5", Qt::AlignLeft | Qt::AlignVCenter},
                             AlignCase{"标签4", Qt::AlignHCenter | Qt::AlignVCenter}}) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(s().widget<QLabel>(a.name)->alignment(), a.align);
  }
  EXPECT_EQ(s().widget("标签5")->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(MainWindow, ListsHoldTheirEntriesWithValuesAndSelections) {
  struct ListCase {
    const char* name;
    std::vector<std::pair<const char*, int32_t>> entries;
    // Zero-based, with -1 for no selection. Index 2 is the 22050 Hz entry and index 1 is "16 Bit",
    // the same texts kControls expects the lists to show.
    int selected;
  };
  const ListCase lists[] = {
      {"组合框1", {}, -1},
      {"组合框2",
       {{"8000 Hz (电话通话音质)", 8000},
        {"12000 Hz (AM调幅广播音质)", 12000},
        {"22050 Hz (FM调频广播音质)", 22050},
        {"32000 Hz (MP3播放器音质)", 32000},
        {"44100 Hz (CD光盘音质)", 44100},
        {"48000 Hz (录音室音质)", 48000}},
       2},
      {"组合框3", {{"8 Bit", 1}, {"16 Bit", 0}, {"32 Bit", 256}}, 1},
  };
  for (const ListCase& l : lists) {
    SCOPED_TRACE(l.name);
    auto* box = s().widget<QComboBox>(l.name);
    ASSERT_NE(box, nullptr);
    // Fatal, so that the loop below never asks for an entry the list lacks.
    ASSERT_EQ(s().runtime().entryCount(l.name), static_cast<int>(l.entries.size()));
    for (size_t i = 0; i < l.entries.size(); ++i) {
      EXPECT_EQ(box->itemText(static_cast<int>(i)).toStdString(), l.entries[i].first);
      // The value belongs to the entry and can't be worked out from its caption or position: "16
      // Bit" carries 0 and "8 Bit" carries 1.
      EXPECT_EQ(s().runtime().entryValue(l.name, static_cast<int>(i)), l.entries[i].second);
    }
    EXPECT_EQ(s().runtime().selectedIndex(l.name), l.selected);
    // The user can only pick an entry, never type one.
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(box->lineEdit(), nullptr);
  }
}

TEST_F(MainWindow, ChoicesStartAsLaidOutAndTheRadiosExcludeEachOther) {
  EXPECT_FALSE(s().runtime().checked("选择框1"));
  EXPECT_TRUE(s().runtime().checked("单选框1"));
  EXPECT_FALSE(s().runtime().checked("单选框2"));

  // QTest delivers the click before returning, so the state can be read at once without pumping
  // events.
  QTest::mouseClick(s().widget("单选框2"), Qt::LeftButton);
  EXPECT_TRUE(s().runtime().checked("单选框2"));
  EXPECT_FALSE(s().runtime().checked("单选框1"));
  // A second click on a selected radio keeps one of the two selected.
  QTest::mouseClick(s().widget("单选框2"), Qt::LeftButton);
  EXPECT_TRUE(s().runtime().checked("单选框2"));
  QTest::mouseClick(s().widget("单选框1"), Qt::LeftButton);
  EXPECT_TRUE(s().runtime().checked("单选框1"));
  EXPECT_FALSE(s().runtime().checked("单选框2"));
}

TEST_F(MainWindow, HasAFixedClientAreaMinimiseAndCloseOnlyAndIsCentred) {
  QWidget* w = s().window();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Sonavell"));
  EXPECT_EQ(w->size(), QSize(568, 360));
  EXPECT_EQ(w->minimumSize(), QSize(568, 360));
  // Equal minimum and maximum sizes are what fix the window. The status strip fills its bottom
  // edge exactly: 568 wide, and 336 + 24 = 360.
  EXPECT_EQ(w->maximumSize(), QSize(568, 360));
  EXPECT_EQ(w->palette().color(QPalette::Window), QColor(255, 255, 255));
  const Qt::WindowFlags f = w->windowFlags();
  EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
  // Compares the outer frame, title bar included, with the screen area left free by panels, so
  // centring the client area alone would not pass.
  EXPECT_EQ(w->frameGeometry().center(), w->screen()->availableGeometry().center());

  w->resize(800, 600);
  EXPECT_EQ(w->size(), QSize(568, 360));
  w->showMaximized();
  // Gives the window system time to answer the maximise request before the size is read again.
  s().pump(50);
  EXPECT_EQ(w->size(), QSize(568, 360));
}

TEST_F(MainWindow, AClickOnAReadoutPutsNoCaretInIt) {
  for (const char* name : {"编辑框1", "编辑框2", "编辑框3", "编辑框4"}) {
    SCOPED_TRACE(name);
    auto* box = s().widget<QLineEdit>(name);
    // The point 5,5 lies inside even the smallest readout, which is 40 by 14. The double click
    // that follows would select a word in an ordinary line edit.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(box->hasFocus());
    EXPECT_NE(QApplication::focusWidget(), box);
    EXPECT_FALSE(box->hasSelectedText());
  }
}

TEST_F(MainWindow, TimersAndTheSaveDialogStartAsLaidOut) {
  struct TimerCase {
    const char* name;
    // Zero stands for a timer that is not running, so only its inactivity is checked. It does not
    // mean a timer that fires on every pass of the event loop.
    int interval;
  };
  for (const TimerCase& t :
       {TimerCase{"时钟1", 0}, TimerCase{"时钟2", 0}, TimerCase{"时钟3", 700}}) {
    SCOPED_TRACE(t.name);
    auto* timer = s().window()->findChild<QTimer*>(t.name);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->isActive(), t.interval > 0);
    if (t.interval > 0) {
      EXPECT_EQ(timer->interval(), t.interval);
    }
  }
  EXPECT_EQ(s().runtime().dialogFileName("通用对话框1"), "Record");
}

// Started as the window is made, not later: when creation is done its first
// tick is due within one interval. A timer never comes early, so the first
// tick lies at least about 700 ms after creation began, and the next one
// interval later on the same schedule (a late first tick does not move it).
TEST_F(MainWindow, TheIndicatorTimerFirstTicksAboutSevenHundredMsAfterCreation) {
  auto* timer = s().window()->findChild<QTimer*>("时钟3");
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(timer->isActive());
  // remainingTime() is -1 for an inactive timer and 0 for one already due, so a slow start still
  // passes here.
  EXPECT_GE(timer->remainingTime(), 0);
  EXPECT_LE(timer->remainingTime(), 700);
  ASSERT_TRUE(RuntimeSession::pumpUntil([] { return !indicatorTicks.empty(); }, 10000));
  // Leaves 50 ms of slack below the 700 ms interval. There is no upper bound short of the 10 s
  // wait, so a busy machine does not fail the test.
  EXPECT_GE(indicatorTicks.front(), 650);
  ASSERT_TRUE(RuntimeSession::pumpUntil([] { return indicatorTicks.size() >= 2; }, 10000));
  // Two intervals make 1400 ms, less 100 ms of slack. It is measured from the start of creation,
  // not from the first tick, so a late first tick does not matter.
  EXPECT_GE(indicatorTicks[1], 1300);
}

}  // namespace
}  // namespace sonavell
