// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A session leaves nothing in the user's home but the takes it saved: the
// file dialog's history and view are not kept. The suite runs with a home of
// its own, made before Qt starts, since Qt reads where home is only once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/platform/runtime/test_window.h"
#include "tests/support/modal_driver.h"

namespace sonavell::test {
namespace {

QString home() { return QDir::homePath(); }

// Everything under home, files and folders, as paths relative to it.
std::string leftInHome() {
  QStringList out;
  QDirIterator it(home(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(home()).relativeFilePath(it.next());
  out.sort();
  return out.join(", ").toStdString();
}

// Answers the save dialog with `path`, as typed into its name field; a
// question whether to replace the file is answered yes.
bool saveThroughTheDialog(TestWindow& w, const QString& path) {
  ModalDriver driver([&](QWidget* m) {
    auto* dialog = qobject_cast<QFileDialog*>(m);
    if (!dialog) return;  // the replace question, answered below
    // Once its folder is read, the dialog selects the proposed file in its
    // list, and a selection wins over a name typed without the field's focus.
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) view->clearSelection();
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    // Lives only while the dialog decides, so it never meets a later modal.
    QTimer prompt;
    QObject::connect(&prompt, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->button(QMessageBox::Yes)->click();
    });
    prompt.start(20);
    static_cast<QDialog*>(dialog)->accept();
  });
  return w.rt().showSaveDialog("对话框A");
}

TEST(NoState, ASessionLeavesOnlyTheSavedTakesInHome) {
  ASSERT_TRUE(QDir(home()).mkpath(QStringLiteral("Desktop")));
  ASSERT_EQ(leftInHome(), "Desktop");
  const std::byte take[] = {std::byte{'R'}, std::byte{'I'}, std::byte{'F'}, std::byte{'F'}};
  {
    TestWindow w;
    for (const char* name : {"Desktop/第一条.wav", "Desktop/第一条.wav", "Desktop/second"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(saveThroughTheDialog(w, home() + "/" + QString::fromUtf8(name)));
      EXPECT_TRUE(w.rt().writeFile(w.rt().dialogFileName("对话框A"), take));
    }
    {
      ModalDriver driver([](QWidget* m) { qobject_cast<QDialog*>(m)->reject(); });
      EXPECT_FALSE(w.rt().showSaveDialog("对话框A"));
    }
    {
      ModalDriver driver([](QWidget* m) { qobject_cast<QDialog*>(m)->accept(); });
      w.rt().messageBox("录音文件保存成功 , 文件大小 4 字节", kMessageInformation, "系统提示",
                        w.rt().mainWindow());
    }
  }
  EXPECT_EQ(leftInHome(), "Desktop, Desktop/second.wav, Desktop/第一条.wav");
}

}  // namespace
}  // namespace sonavell::test

int main(int argc, char** argv) {
  QTemporaryDir scratch;
  if (!scratch.isValid()) return 2;
  ::setenv("HOME", scratch.path().toUtf8().constData(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
    ::unsetenv(name);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
