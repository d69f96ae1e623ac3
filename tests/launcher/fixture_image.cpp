// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The application image the launcher tests start: the real launcher links it
// in place of the application, and the test runtimes print what they find in it.
#include "platform/runtime.h"

namespace {
constexpr sonavell::layout::Window kWindow{
    .name = "fixture", .caption = "launcher fixture image", .clientWidth = 10, .clientHeight = 10};
const sonavell::AppImage kImage{.mainWindow = &kWindow};
}  // namespace

extern "C" const sonavell::AppImage* sonavell_image() { return &kImage; }
