// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The take-size readout: "文件大小 " and the take's length in the short size
// form, as the recording tick, a pause and a stop show it. Window thread.
#pragma once

namespace sonavell::app {

void showTakeSize();

}  // namespace sonavell::app
