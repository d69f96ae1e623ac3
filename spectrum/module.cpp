// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/module.h"

#include "spectrum/operations.h"

namespace sonavell::spectrum {
namespace {

constexpr SpectrumModule kModule{&spectrum::初始化频谱, &spectrum::开始绘制频谱,
                                 &spectrum::弹出关于窗口};

}  // namespace

const SpectrumModule* loadModule(std::string_view name) {
  return name == "BASS" ? &kModule : nullptr;
}

}  // namespace sonavell::spectrum
