// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The first help picture: the desktop's sound pop-up opened from the speaker
// icon of the panel, with the output device's name pointed at.
#pragma once

#include <QImage>
#include <QString>

namespace sonavell::tools {

// 362 × 153, RGB with alpha: the pop-up above a strip of the panel.
QImage outputDevicePanel(const QString& deviceName);

}  // namespace sonavell::tools
