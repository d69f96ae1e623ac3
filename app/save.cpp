// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 按钮3: writes the finished take, already a whole WAV image, to the file the
// user picks, and says in a message box whether that worked. Saving changes
// nothing in the program, so the same take can be saved again elsewhere.
#include <cstddef>
#include <span>
#include <string>

#include "app/handlers.h"
#include "app/windows/main_window.h"
#include "platform/runtime_client.h"
#include "recorder/take.h"

namespace sonavell::app {

using namespace main_window;

namespace {

constexpr const char* kTitle = "系统提示";
constexpr const char* kWritten = "录音文件保存成功 , ";
constexpr const char* kNotWritten = "录音文件保存失败 , 文件可能被占用！";

std::span<const std::byte> takeImage() {
  return {reinterpret_cast<const std::byte*>(recorder::take::data()), recorder::take::length()};
}

}  // namespace

void onSaveClick() {
  if (!rt().showSaveDialog(kSaveDialog)) return;  // cancelled: nothing to say
  const std::string path = rt().dialogFileName(kSaveDialog);
  if (rt().writeFile(path, takeImage()))
    rt().messageBox(kWritten + rt().text(kTakeSizeBox), kMessageInformation, kTitle,
                    rt().mainWindow());
  else
    rt().messageBox(kNotWritten, kMessageError, kTitle, rt().mainWindow());
}

}  // namespace sonavell::app
