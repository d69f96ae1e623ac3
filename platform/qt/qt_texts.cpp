// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace sonavell::qt {

bool speakChineseInQtTexts() {
  static QPointer<QTranslator> installed;
  if (installed) return true;
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  // Loaded by its own name, never by the user's locale, so LANG cannot pick another.
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  installed = translator;
  return true;
}

}  // namespace sonavell::qt
