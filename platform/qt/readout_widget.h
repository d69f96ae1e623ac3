// SPDX-License-Identifier: GPL-3.0-or-later
// A readout: a borderless one-line text the handlers write and the user only
// reads. A screen reader hears it as read-only text (accessibility.cpp), not
// as an edit field nor as a disabled one, though it lies in a disabled cell.
#pragma once

#include <QLineEdit>

namespace sonavell::qt {

class ReadoutWidget : public QLineEdit {
 public:
  ReadoutWidget(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    setFrame(false);
  }
};

}  // namespace sonavell::qt
