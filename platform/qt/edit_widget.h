// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// An edit box: a borderless one-line text. One in a disabled cell is a
// readout, which the handlers write and the user only reads; a screen reader
// hears it as read-only text (accessibility.cpp), not as a disabled field.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QLineEdit>

namespace sonavell::qt {

class EditWidget : public QLineEdit {
 public:
  EditWidget(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    setFrame(false);
  }
};

}  // namespace sonavell::qt
