// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime_client.h"
#include "sonavell/version.h"
#include "spectrum/operations.h"

namespace sonavell::spectrum {
namespace {

// Lines end in CR LF, as the box has always shown them. The author's line
// keeps its trailing space.
constexpr std::string_view kAboutText =
    "作者：Sonavell \r\n"
    "QQ：sonavell\r\n"
    "EMail：sonavell@example.org\r\n"
    "\r\n"
    "版本：" SONAVELL_VERSION;

}  // namespace

void 弹出关于窗口(WindowHandle owner) {
  rt().messageBox(kAboutText, kMessageInformation, "关于作者", owner);
}

}  // namespace sonavell::spectrum
