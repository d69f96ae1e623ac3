// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialog's list as the user sees it, with sizes and dates in the
// program's own locale (Chinese) rather than the one LANG names: Qt's file
// model formats both with the system locale, whatever the default is, so
// the dialog read "1/2/27 5:13 PM" among Chinese texts.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QIdentityProxyModel>

namespace sonavell::qt {

class LocalFormsModel : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace sonavell::qt
