// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/drop_down_widget.h"

namespace sonavell::qt {

void DropDownWidget::showPopup() {
  if (opening_) opening_();
  QComboBox::showPopup();
}

}  // namespace sonavell::qt
