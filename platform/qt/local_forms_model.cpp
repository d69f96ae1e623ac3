// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/local_forms_model.h"

#include <QFileSystemModel>
#include <QLocale>

namespace sonavell::qt {
namespace {

// The columns of Qt's file model.
constexpr int kSizeColumn = 1;
constexpr int kModifiedColumn = 3;

}  // namespace

QVariant LocalFormsModel::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  const int column = index.column();
  if (role != Qt::DisplayRole || !files || (column != kSizeColumn && column != kModifiedColumn))
    return QIdentityProxyModel::data(index, role);
  const QModelIndex source = mapToSource(index);
  if (column == kModifiedColumn)
    return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
  // A folder has no size of its own to show.
  if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
  return QLocale().formattedDataSize(files->size(source));
}

}  // namespace sonavell::qt
