// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/runtime/test_window.h"

#include <QDir>
#include <QTemporaryDir>

namespace sonavell::test {
namespace {

using layout::Event;
using layout::Kind;

// These handlers append what happened to one shared record, and testControls and testWindow
// describe the window whose events they receive. TestWindow ties them together: it makes a folder,
// clears the record, builds the layout and starts a session on it. The layout holds pointers and
// views rather than copies, so what it refers to must outlive the session.
void created() { seen().events.push_back("created"); }
void destroying() { seen().events.push_back("destroying"); }
void atExit() { seen().events.push_back("atExit"); }
void clickA() { seen().events.push_back("click 按钮A"); }
void clickB() { seen().events.push_back("click 按钮B"); }
// Pushes to both lists, so ticksAt[i] is the time of the tick numbered i, counting from 0.
void tickA() {
  seen().events.push_back("tick 时钟A");
  seen().ticksAt.push_back(std::chrono::steady_clock::now());
}
// Releases go to their own list and leave events unchanged.
void release(int x, int y, int modifiers) { seen().releases.push_back({x, y, modifiers}); }
void openingB();

// Handlers get no runtime argument, so attach stores it here for those that call back into it.
Runtime* runtimeOfSession = nullptr;
void attach(Runtime& r) { runtimeOfSession = &r; }
void openingB() {
  seen().events.push_back("opening 列表B");
  // The value is the event count including this opening: after "created" alone, the first opening
  // adds 加 with 2.
  runtimeOfSession->addEntry("列表B", "加", int32_t(seen().events.size()));
}
void clickCheck() {
  seen().events.push_back("click 选择A");
  // Read during the click, to show which state a handler sees.
  seen().checkedAtClick = runtimeOfSession->checked("选择A");
}

// The values include a negative one and the largest int32_t.
constexpr layout::Entry kEntries[] = {{"一", 10}, {"二", -20}, {"三", 0x7fffffff}};

const layout::Binding kBindings[] = {
    {nullptr, Event::Created, created},  {nullptr, Event::Destroying, destroying},
    {"按钮A", Event::Click, clickA},     {"按钮B", Event::Click, clickB},
    {"选择A", Event::Click, clickCheck}, {"标签A", Event::LabelLeftRelease, nullptr, release},
    {"时钟A", Event::Tick, tickA},       {"列表B", Event::ListOpening, openingB},
};

}  // namespace

Seen& seen() {
  static Seen s;
  return s;
}

// Order matters: 画板A and 外形A come before the controls placed on them, and start_test.cpp picks
// controls by position.
std::vector<layout::Control> testControls(const char* folder) {
  using layout::Control;
  std::vector<Control> c;
  Control canvas{Kind::Canvas, "画板A", nullptr, 0, 0, 64, 32};
  canvas.background = layout::rgb(0, 0, 0);
  canvas.pen = layout::rgb(10, 200, 30);
  c.push_back(canvas);
  Control onCanvas{Kind::Label, "标签B", "画板A", 40, 20, 20, 10, "上"};
  onCanvas.visible = false;
  c.push_back(onCanvas);
  c.push_back(Control{Kind::Label, "标签A", nullptr, 100, 0, 80, 20, "标签"});
  Control list{Kind::DropDown, "列表A", nullptr, 0, 40, 120, 25};
  list.entries = kEntries;
  list.selected = 0;
  c.push_back(list);
  c.push_back(Control{Kind::DropDown, "列表B", nullptr, 130, 40, 120, 25});
  c.push_back(Control{Kind::CheckBox, "选择A", nullptr, 0, 70, 80, 20, "选择"});
  Control radio{Kind::Radio, "单选A", nullptr, 0, 95, 60, 20, "甲"};
  radio.group = 1;
  radio.checked = true;
  c.push_back(radio);
  // The same object is changed and pushed again, so 单选B keeps group 1. 单选C moves to group 2, which
  // starts with nothing checked.
  radio.name = "单选B";
  radio.x = 60;
  radio.text = "乙";
  radio.checked = false;
  c.push_back(radio);
  radio.name = "单选C";
  radio.x = 120;
  radio.text = "丙";
  radio.group = 2;
  c.push_back(radio);
  c.push_back(Control{Kind::Button, "按钮A", nullptr, 0, 120, 80, 30, "按钮"});
  Control off{Kind::Button, "按钮B", nullptr, 90, 120, 80, 30, "关"};
  off.enabled = false;
  c.push_back(off);
  Control shape{Kind::Shape, "外形A", nullptr, 0, 160, 100, 30};
  shape.enabled = false;
  shape.pen = layout::rgb(215, 215, 215);
  c.push_back(shape);
  c.push_back(Control{Kind::Edit, "编辑A", "外形A", 5, 5, 90, 20, "读数"});
  c.push_back(Control{Kind::Edit, "编辑B", nullptr, 110, 160, 90, 20, "可写"});
  Control timer{Kind::Timer, "时钟A"};
  c.push_back(timer);
  timer.name = "时钟B";
  c.push_back(timer);
  Control dialog{Kind::SaveDialog, "对话框A"};
  dialog.text = "Record";
  dialog.filter = "wav 音频文件|*.wav";
  dialog.defaultSuffix = "wav";
  // Only the pointer is stored, so the caller's string must outlive the controls.
  dialog.initialFolder = folder;
  c.push_back(dialog);
  return c;
}

layout::Window testWindow(std::span<const layout::Control> controls) {
  layout::Window w{"测试窗口", "测试", 300, 220, layout::rgb(255, 255, 255)};
  w.font = {"微软雅黑", 12, 400};
  w.controls = controls;
  return w;
}

std::span<const layout::Binding> testBindings() { return kBindings; }

TestWindow::TestWindow() {
  static QTemporaryDir root;  // removed at the end of the test program
  static int n = 0;
  // The counter gives each window its own folder: w1, then w2.
  folder_ = (root.path() + QStringLiteral("/w%1").arg(++n)).toStdString();
  QDir().mkpath(QString::fromStdString(folder_));
  // Must come before the session starts, or its "created" event would be lost.
  seen() = {};
  // From here on the members point at each other: controls_ into folder_, window_ into controls_,
  // image_ at window_.
  controls_ = testControls(folder_.c_str());
  window_ = testWindow(controls_);
  image_.mainWindow = &window_;
  image_.bindings = kBindings;
  image_.attach = attach;
  image_.atExit = atExit;
  session_.emplace(image_);
}

// Ends the session while the layout it uses still exists.
TestWindow::~TestWindow() { session_.reset(); }

}  // namespace sonavell::test
