// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/whole_name_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace sonavell::qt {

QString WholeNameDialog::chosenPath() const {
  if (!typedPath_.isEmpty()) return typedPath_;
  const QStringList chosen = selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

void WholeNameDialog::accept() {
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const QString typed = edit ? edit->text() : QString();
  typedPath_.clear();
  // Without a quote Qt reads the name as typed, and its own steps serve.
  if (!typed.contains(u'"')) return QFileDialog::accept();

  QString path = QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed);
  if (QFileInfo(path).isDir()) {
    setDirectory(path);
    edit->clear();
    return;
  }
  // As Qt does it: a name without a dot gets the default suffix.
  if (!defaultSuffix().isEmpty() && !QFileInfo(path).fileName().contains(u'.'))
    path += u'.' + defaultSuffix();
  const QFileInfo file(path);
  if (file.exists() && !testOption(DontConfirmOverwrite)) {
    const auto answer = QMessageBox::warning(
        this, windowTitle(),
        QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(file.fileName()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
  }
  typedPath_ = path;
  QDialog::accept();
}

}  // namespace sonavell::qt
