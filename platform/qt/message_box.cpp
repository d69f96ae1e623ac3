// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/message_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>

#include "platform/runtime.h"

namespace sonavell::qt {
namespace {

// Windows message boxes put their title, text and buttons on the clipboard on
// Ctrl+C, and users copy error texts that way; Qt does so only on Windows.
void copyOnCtrlC(QMessageBox& box) {
  auto* copy = new QShortcut(QKeySequence::Copy, &box);
  QObject::connect(copy, &QShortcut::activated, &box, [&box] {
    const QString rule = QStringLiteral("---------------------------\n");
    // The button as it reads, in the language it is shown in, without its mnemonic.
    QString ok = box.button(QMessageBox::Ok)->text();
    ok.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    QGuiApplication::clipboard()->setText(rule + box.windowTitle() + "\n" + rule + box.text() +
                                          "\n" + rule + ok + "\n" + rule);
  });
}

}  // namespace

void showMessage(const QString& text, int style, const QString& title, QWidget* owner) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  if (style == kMessageInformation) icon = QMessageBox::Information;
  if (style == kMessageError) icon = QMessageBox::Critical;
  QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
  copyOnCtrlC(box);
  box.exec();
}

}  // namespace sonavell::qt
