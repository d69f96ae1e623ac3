// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/qt/local_forms_model.h"
#include "platform/qt/whole_name_dialog.h"

namespace sonavell::qt {

// Asks the user where to save, from settings converted once out of a layout control, and remembers
// the answer. Each run() builds a fresh dialog from those settings; an accepted path replaces the
// remembered name and is proposed the next time, while a cancelled run changes nothing.
QStringList toNameFilters(const char* filter) {
  QStringList out;
  if (!filter) return out;
  const QStringList parts = QString::fromUtf8(filter).split('|');
  // Labels and patterns alternate: "Text|*.txt|All|*" becomes "Text (*.txt)" and "All (*)". A last
  // label without a pattern is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    out << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
  return out;
}

QString initialFolder(const char* folder) {
  // A folder named by the layout is taken without checking that it exists.
  if (folder && *folder) return QString::fromUtf8(folder);
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
  return QDir::homePath();
}

SaveDialog::SaveDialog(const layout::Control& c)
    : fileName_(QString::fromUtf8(c.text)),
      folder_(initialFolder(c.initialFolder)),
      suffix_(c.defaultSuffix ? QString::fromUtf8(c.defaultSuffix) : QString()),
      filters_(toNameFilters(c.filter)) {}

bool SaveDialog::run(QWidget* owner) {
  WholeNameDialog dialog(owner);
  // The platform's own dialog cannot be driven by tests; Qt's is the same on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setProxyModel(new LocalFormsModel(&dialog));
  if (!filters_.isEmpty()) dialog.setNameFilters(filters_);
  if (!suffix_.isEmpty()) dialog.setDefaultSuffix(suffix_);
  const QFileInfo proposed(fileName_);
  // A proposal of /tmp/a.wav opens /tmp, whereas a bare a.wav opens the initial folder.
  dialog.setDirectory(proposed.isAbsolute() ? proposed.absolutePath() : folder_);
  dialog.selectFile(proposed.fileName());
  if (dialog.exec() != QDialog::Accepted) return false;
  const QString chosen = dialog.chosenPath();
  if (chosen.isEmpty()) return false;
  fileName_ = chosen;
  return true;
}

}  // namespace sonavell::qt
