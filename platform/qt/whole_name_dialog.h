// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's file dialog as the save dialog, taking the name in its name field as
// it was typed. Qt reads double quotes there as a list of names ("a" "b"),
// so a name with a quote in it would be cut to a piece of itself and saved
// under that; such a name is taken whole here, with the dialog's usual steps
// around it: the default suffix, a folder typed opens, the question before
// a file is replaced.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QFileDialog>
#include <QString>

namespace sonavell::qt {

class WholeNameDialog : public QFileDialog {
 public:
  explicit WholeNameDialog(QWidget* parent) : QFileDialog(parent) {}
  // The full path confirmed; empty before a confirmation.
  QString chosenPath() const;

 protected:
  void accept() override;

 private:
  QString typedPath_;  // set when the name had a quote in it
};

}  // namespace sonavell::qt
