// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/help_window.h"

namespace sonavell::app {
namespace {

using layout::Control;
using layout::Kind;

constexpr layout::Font kFont{"微软雅黑", 12, 400, false};
constexpr layout::Colour kWhite = layout::rgb(255, 255, 255);
constexpr layout::Colour kStepColour = layout::rgb(255, 80, 128);

constexpr Control step(const char* name, int x, int y, int width, int height, const char* text) {
  Control c{.kind = Kind::Label, .name = name};
  c.x = x, c.y = y, c.width = width, c.height = height;
  c.text = text;
  c.foreground = kStepColour;
  c.background = kWhite;
  c.font = kFont;
  c.align = layout::Align::Left;
  return c;
}

// Each picture is two pixels wider than its box; the box clips them.
constexpr Control picture(const char* name, int x, int y, int width, int height,
                          const char* resource, const char* spokenName, const char* description) {
  Control c{.kind = Kind::Picture, .name = name};
  c.x = x, c.y = y, c.width = width, c.height = height;
  c.resource = resource;
  c.spokenName = spokenName;
  c.description = description;
  return c;
}

const Control kControls[] = {
    step("标签1", 48, 16, 192, 24, "1. 点击任务栏的喇叭看下设备名称"),
    picture("图片框1", 48, 48, 360, 153, ":/help/output_device.png", "图1：输出设备的名称",
            "点击任务栏的喇叭后弹出的音量面板：“输出设备”下是当前输出设备的名称 "
            "Built-in Audio Analog Stereo，红色箭头指着它；下方是音量滑块，任务栏上的喇叭图标用红框标出"),
    step("标签2", 48, 224, 152, 24, "2. 选择刚才的设备名称即可"),
    picture("图片框2", 48, 256, 504, 174, ":/help/device_list.png", "图2：在录音设备列表中选择",
            "主窗口的录音设备列表展开：两个麦克风之下是 Monitor of Built-in Audio Analog "
            "Stereo，即刚才那个输出设备的名称，它被选中，红色箭头指着它"),
};

// The client area: an outer size of 611 × 470 less the main window's frame
// (5 pixels across, 29 down, title bar included).
const layout::Window kHelpWindow{
    .name = "帮助窗口",
    .caption = "如何录制电脑声音",
    .clientWidth = 606,
    .clientHeight = 441,
    .background = kWhite,
    .minimizeButton = false,
    .font = kFont,
    .controls = kControls,
};

}  // namespace

const layout::Window& helpWindowLayout() { return kHelpWindow; }

}  // namespace sonavell::app
