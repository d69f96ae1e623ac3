// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/main_window.h"

namespace sonavell::app {
namespace {

using layout::Align;
using layout::Control;
using layout::Entry;
using layout::Kind;
using layout::rgb;

// Shared by the three fonts below, so the whole window changes family in one place.
constexpr const char* kFontFamily = "微软雅黑";
constexpr layout::Font kText{kFontFamily, 12, 400};
constexpr layout::Font kIndicatorFont{kFontFamily, 14, 400};
constexpr layout::Font kLinkFont{kFontFamily, 12, 400, true};

constexpr layout::Colour kWhite = rgb(255, 255, 255);
constexpr layout::Colour kBlack = rgb(0, 0, 0);
constexpr layout::Colour kCaptionGrey = rgb(96, 96, 96);
constexpr layout::Colour kRed = rgb(255, 0, 0);
constexpr layout::Colour kLineGrey = rgb(215, 215, 215);
constexpr layout::Colour kStatusGreen = rgb(0, 164, 0);

// The entry value is the sample rate in Hz.
constexpr Entry kRates[] = {
    {"8000 Hz (电话通话音质)", 8000},     {"12000 Hz (AM调幅广播音质)", 12000},
    {"22050 Hz (FM调频广播音质)", 22050}, {"32000 Hz (MP3播放器音质)", 32000},
    {"44100 Hz (CD光盘音质)", 44100},     {"48000 Hz (录音室音质)", 48000},
};

// The entry value is the audio library's sample flag: 8-bit, none (16-bit), float.
constexpr Entry kFormats[] = {{"8 Bit", 1}, {"16 Bit", 0}, {"32 Bit", 0x100}};

// Either colour may be passed as {}: the spectrum canvas gives no pen, the status strip no
// background.
constexpr Control canvas(const char* name, int x, int y, int w, int h, layout::Colour background,
                         layout::Colour pen) {
  // Positional, so the values depend on the member order of Control: kind, name, parent, x, y,
  // width, height, text, foreground, background. The neighbouring ints would swap without a
  // compile error.
  Control c{Kind::Canvas, name, nullptr, x, y, w, h};
  c.background = background;
  c.pen = pen;
  return c;
}

// A null parent puts the label straight on the window; otherwise x and y count from the parent's
// corner. 标签4 at 169, 36 and 168 × 24 is thus centred in the 505 × 96 canvas: (96 - 24) / 2 = 36.
constexpr Control label(const char* name, const char* parent, int x, int y, int w, int h,
                        const char* text, layout::Colour fg, layout::Colour bg, Align align) {
  Control c{Kind::Label, name, parent, x, y, w, h, text, fg, bg};
  c.align = align;
  return c;
}

// selected counts from 0, and -1 selects nothing, as for the device list, which starts empty.
// Index 2 of kRates is 22050 Hz and index 1 of kFormats is 16 Bit. The control keeps only a span,
// so the entries must outlive it, as the static arrays here do.
constexpr Control list(const char* name, int x, int y, int w, std::span<const Entry> entries,
                       int selected) {
  Control c{Kind::DropDown, name, nullptr, x, y, w, 25, "", kBlack, kWhite};
  c.entries = entries;
  c.selected = selected;
  return c;
}

// Both radios share group 1, and just one of them is passed as checked.
constexpr Control radio(const char* name, int x, const char* text, bool checked) {
  Control c{Kind::Radio, name, nullptr, x, 245, 80, 16, text, kBlack, kWhite};
  c.checked = checked;
  c.group = 1;
  return c;
}

// The buttons start 120 pixels apart and are 112 wide, which leaves gaps of 8; the last ends at
// 408 + 112 = 520, level with the lists above.
constexpr Control button(const char* name, int x, const char* text, bool enabled) {
  Control c{Kind::Button, name, nullptr, x, 280, 112, 31, text};
  c.align = Align::Center;
  c.enabled = enabled;
  return c;
}

// Status cells are disabled so that the readouts in them take no mouse input.
constexpr Control cell(const char* name, int x, int w, const char* spokenName) {
  // Neighbouring cells overlap by one pixel so that their borders fall on one line: the first
  // spans 0 to 80 and the second starts at 79. A new width means moving every cell after it.
  Control c{Kind::Shape, name, "画板1", x, 0, w, 24};
  c.spokenName = spokenName;
  c.pen = kLineGrey;
  c.enabled = false;
  return c;
}

constexpr Control readout(const char* name, const char* parent, int w, int h, const char* text,
                          layout::Colour fg) {
  // Offsets are within the cell: 20 + 125 = 145 stays inside its 150 pixels, and 2 + 21 = 23
  // inside its height of 24.
  return Control{Kind::Edit, name, parent, 20, 2, w, h, text, fg};
}

// 时钟1 and 时钟2 open with interval 0; only 时钟3 has a period from the start.
constexpr Control timer(const char* name, int interval) {
  Control c{Kind::Timer, name};
  c.interval = interval;
  return c;
}

constexpr Control saveDialog() {
  Control c{Kind::SaveDialog, "通用对话框1"};
  c.text = "Record";
  // A shown label and its pattern, split by the bar.
  c.filter = "wav 音频文件|*.wav";
  c.defaultSuffix = "wav";
  // No fixed folder: the dialog opens on the user's desktop, else home.
  c.initialFolder = nullptr;
  return c;
}

// What a screen reader says of a control that shows no text of its own.
constexpr Control spoken(Control c, const char* name, const char* description = nullptr) {
  c.spokenName = name;
  c.description = description;
  return c;
}

// A caption label, which also names its list for a screen reader.
constexpr Control captionOf(const char* list, Control c) {
  // Must equal the name of a list in kControls; the compiler does not check the match.
  c.captionOf = list;
  return c;
}

// Takes a copy and returns it changed, like the other wrappers here, so calls can nest inside the
// constexpr table.
constexpr Control withFont(Control c, layout::Font f) {
  c.font = f;
  return c;
}

constexpr Control withCursor(Control c, layout::Cursor cursor) {
  c.cursor = cursor;
  return c;
}

constexpr Control hidden(Control c) {
  c.visible = false;
  return c;
}

// Each parent stands before its children. The names are repeated in main_window.h, through which
// other code finds the controls, so rename in both places.
constexpr Control kControls[] = {
    spoken(canvas("画板2", 31, 24, 505, 96, kBlack, {}), "频谱图",
           "录音或试听时声音的实时波形或柱形频谱；没有信号时显示提示"),
    hidden(withFont(
        label("标签4", "画板2", 169, 36, 168, 24, "等待录音中", kWhite, kBlack, Align::Center),
        kIndicatorFont)),
    captionOf("组合框1", label("标签1", nullptr, 40, 156, 64, 16, "录音设备：", kCaptionGrey,
                             kWhite, Align::Right)),
    list("组合框1", 112, 152, 408, {}, -1),
    captionOf("组合框2", label("标签2", nullptr, 40, 205, 64, 16, "录音质量：", kCaptionGrey,
                             kWhite, Align::Right)),
    list("组合框2", 112, 200, 216, kRates, 2),
    captionOf("组合框3", label("标签3", nullptr, 360, 205, 64, 16, "输出位率：", kCaptionGrey,
                             kWhite, Align::Right)),
    list("组合框3", 432, 200, 88, kFormats, 1),
    Control{Kind::CheckBox, "选择框1", nullptr, 112, 240, 92, 24, "实时回放录音", kBlack, kWhite},
    withCursor(withFont(label("标签5", nullptr, 224, 243, 104, 16, "如何录制电脑声音？", kRed,
                              kWhite, Align::Left),
                        kLinkFont),
               layout::Cursor::Hand),
    radio("单选框1", 344, "波浪频谱图", true),
    radio("单选框2", 440, "柱形频谱图", false),
    button("按钮1", 48, "开始录音", true),
    button("按钮4", 168, "暂停录音", false),
    button("按钮2", 288, "试听录音", false),
    button("按钮3", 408, "保存录音", false),
    spoken(canvas("画板1", 0, 336, 568, 24, {}, kLineGrey), "状态栏"),
    cell("外形框1", 0, 80, "录音状态"),
    readout("编辑框1", "外形框1", 40, 14, "停止中", kStatusGreen),
    cell("外形框2", 79, 150, "录制时间"),
    readout("编辑框2", "外形框2", 125, 21, "录制时间 00:00:00", kBlack),
    cell("外形框3", 228, 150, "每帧大小"),
    readout("编辑框3", "外形框3", 125, 21, "每帧大小 0 字节", kBlack),
    cell("外形框4", 377, 150, "文件大小"),
    readout("编辑框4", "外形框4", 125, 21, "文件大小 0 字节", kBlack),
    timer("时钟1", 0),
    timer("时钟2", 0),
    timer("时钟3", 700),
    saveDialog(),
};

// The status strip fills the bottom: 336 + 24 = 360. window_shown_bench.cpp recognises the window
// by this caption and client size, so change them together.
constexpr layout::Window kMainWindow{
    "启动窗口", "Sonavell", 568, 360, kWhite, true, kText, kControls,
};

}  // namespace

// The layout has static storage, so the reference stays valid for the whole run and the caller
// frees nothing.
const layout::Window& mainWindowLayout() { return kMainWindow; }

}  // namespace sonavell::app
