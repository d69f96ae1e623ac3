// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The texts Qt draws itself come out Chinese whatever the user's locale: this
// suite runs under LANG=C, LANG=en_US.UTF-8 and LANG=de_DE.UTF-8.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <memory>

#include "tests/platform/runtime/test_window.h"
#include "tests/support/modal_driver.h"

namespace sonavell::test {
namespace {

// One character from the CJK Unified Ideographs block is enough, so a label that mixes Chinese
// with Latin letters or a shortcut mark passes. Chinese punctuation alone doesn't count, and an
// empty string gives false.
bool hasChinese(const QString& s) {
  for (QChar c : s)
    if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff) return true;
  return false;
}

// Every text given, with what it is, that has no Chinese in it.
std::string notChinese(const std::vector<std::pair<QString, QString>>& texts) {
  // The result is empty when every text passes, so a test compares it with "" and a failure prints
  // the offending texts themselves.
  QStringList out;
  for (const auto& [what, text] : texts)
    if (!hasChinese(text)) out << what + ": \"" + text + "\"";
  return out.join("; ").toStdString();
}

// Reads only what the user can see: hidden buttons and those without text are left out. The box
// has to be on screen already, since the children of a hidden window don't count as visible.
std::vector<std::pair<QString, QString>> buttonTexts(QWidget* box) {
  std::vector<std::pair<QString, QString>> out;
  for (auto* b : box->findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty())
      out.push_back({"button " + b->objectName(), b->text()});
  return out;
}

// A skip or a failed ASSERT in SetUp keeps gtest from running the test body, so the tests can use
// `w` without checking it for null.
class QtTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm";
    if (!QFile::exists(file))
      GTEST_SKIP() << "Qt's Chinese translations are not installed: no " << file.toStdString();
    // Under a Chinese locale this would prove nothing.
    ASSERT_NE(QLocale::system().language(), QLocale::Chinese)
        << QLocale::system().name().toStdString();
    w = std::make_unique<TestWindow>();
  }
  // A pointer, so that no window is made until the checks in SetUp have passed.
  std::unique_ptr<TestWindow> w;
};

// The texts are gathered while the dialog is open and judged after showSaveDialog has returned.
// The driver has to exist before that call.
TEST_F(QtTexts, TheSaveDialogsTitleLabelsButtonsAndToolTipsAreChinese) {
  std::vector<std::pair<QString, QString>> texts;
  ModalDriver driver([&](QWidget* m) {
    auto* dialog = qobject_cast<QFileDialog*>(m);
    // A failed ASSERT in here leaves only the lambda; the test itself goes on after
    // showSaveDialog.
    ASSERT_NE(dialog, nullptr);
    texts.push_back({"title", dialog->windowTitle()});
    // These are the object names Qt gives the labels in the dialog it draws itself; a native
    // dialog would not have them.
    for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
      auto* l = dialog->findChild<QLabel*>(label);
      ASSERT_NE(l, nullptr) << label;
      texts.push_back({label, l->text()});
    }
    const auto buttons = buttonTexts(dialog->findChild<QDialogButtonBox*>());
    EXPECT_EQ(buttons.size(), 2u);
    texts.insert(texts.end(), buttons.begin(), buttons.end());
    for (auto* tool : dialog->findChildren<QToolButton*>())
      if (tool->isVisible() && !tool->toolTip().isEmpty())
        texts.push_back({"tool tip " + tool->objectName(), tool->toolTip()});
    qobject_cast<QDialog*>(m)->reject();
  });
  w->rt().showSaveDialog("对话框A");
  // The title, three labels and two buttons make six, so at least three tool tips must have been
  // found too. Without this floor, an empty list would pass the next check.
  EXPECT_GE(texts.size(), 9u);
  EXPECT_EQ(notChinese(texts), "") << "under LANG=" << qgetenv("LANG").toStdString();
}

// Accepting the name of a file that exists raises the replace question. The timer answers No, the
// dialog stays open, and reject then closes it, which is why showSaveDialog gives false.
TEST_F(QtTexts, TheReplacePromptIsChinese) {
  // An ASCII name, so that only the prompt's own words can be Chinese.
  QFile existing(QString::fromStdString(w->folder() + "/old.wav"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  std::vector<std::pair<QString, QString>> texts;
  bool asked = false;
  ModalDriver driver([&](QWidget* m) {
    auto* dialog = qobject_cast<QFileDialog*>(m);
    if (!dialog) return;  // the replace question, answered below
    // Lives only while the dialog decides, so it never meets a later modal.
    QTimer prompt;
    QObject::connect(&prompt, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked = true;
      texts.push_back({"text", box->text()});
      const auto buttons = buttonTexts(box);
      EXPECT_EQ(buttons.size(), 2u);
      texts.insert(texts.end(), buttons.begin(), buttons.end());
      box->button(QMessageBox::No)->click();
    });
    // Has to run before accept, which doesn't return until the question is answered; the timer
    // fires in the question's own event loop.
    prompt.start(20);
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QStringLiteral("old.wav"));
    // The cast is needed because accept is protected in QFileDialog but public in QDialog.
    static_cast<QDialog*>(dialog)->accept();  // asks, is told no, stays open
    dialog->reject();
  });
  EXPECT_FALSE(w->rt().showSaveDialog("对话框A"));
  EXPECT_TRUE(asked) << "the dialog did not ask before replacing";
  EXPECT_EQ(notChinese(texts), "");
}

// The list's sizes and dates, as the dialog's view shows them, are in the
// Chinese forms and not in the ones LANG would give.
TEST_F(QtTexts, TheSaveDialogsSizesAndDatesAreInChineseForm) {
  const QString path = QString::fromStdString(w->folder() + "/take.wav");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(QByteArray(1500000, 'x')), 1500000);
  const QDateTime when(QDate(2027, 1, 2), QTime(17, 13));
  ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
  file.close();

  QString size, date;
  int polls = 0;
  ModalDriver driver([&](QWidget* m) {
    auto* dialog = qobject_cast<QFileDialog*>(m);
    ASSERT_NE(dialog, nullptr);
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // The folder is read in the background: poll until the file is listed.
    const QAbstractItemModel* model = view->model();
    const QModelIndex folder = view->rootIndex();
    for (int row = 0; row < model->rowCount(folder); ++row) {
      if (model->index(row, 0, folder).data().toString() != QStringLiteral("take.wav")) continue;
      size = model->index(row, 1, folder).data().toString();
      date = model->index(row, 3, folder).data().toString();
    }
    if (date.isEmpty() && ++polls < 500) return;
    dialog->reject();
  });
  w->rt().showSaveDialog("对话框A");
  ASSERT_FALSE(date.isEmpty()) << "the file was never listed";
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  EXPECT_EQ(date.toStdString(), chinese.toString(when, QLocale::ShortFormat).toStdString());
  // Under de_DE the system's size reads "1,43 MiB".
  EXPECT_EQ(size.toStdString(), chinese.formattedDataSize(1500000).toStdString());
  EXPECT_NE(date.toStdString(), QLocale::system().toString(when, QLocale::ShortFormat).toStdString())
      << "the system's form is Chinese too: this proves nothing";
}

// Its button, and the button as Ctrl+C copies it with the rest of the box.
TEST_F(QtTexts, AMessageBoxsButtonIsChineseAlsoWhenCopied) {
  QString ok, copied;
  ModalDriver driver([&](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    ASSERT_NE(box, nullptr);
    ok = box->button(QMessageBox::Ok)->text();
    box->activateWindow();
    // The key press goes only to an active window, and the box has to be still open, so the copy
    // is made before accept.
    if (QTest::qWaitForWindowActive(box)) QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    copied = QGuiApplication::clipboard()->text();
    box->accept();
  });
  w->rt().messageBox("录音文件保存成功 , 文件大小 1.52 MB", kMessageInformation, "系统提示",
                     w->rt().mainWindow());
  EXPECT_TRUE(hasChinese(ok)) << ok.toStdString();
  const QStringList lines = copied.split('\n');
  // Qt's copy puts a rule before and after each part: rule, title, rule, text, rule, buttons,
  // rule, and an empty piece after the last newline, eight in all. The text is thus at index 3 and
  // the buttons at index 5.
  ASSERT_EQ(lines.size(), 8) << copied.toStdString();
  EXPECT_EQ(lines[3], QStringLiteral("录音文件保存成功 , 文件大小 1.52 MB"));
  EXPECT_TRUE(hasChinese(lines[5]) && !lines[5].contains('&')) << lines[5].toStdString();
}

TEST_F(QtTexts, AnEditBoxsContextMenuIsChinese) {
  auto* edit = w->s().widget<QLineEdit>("编辑B");
  ASSERT_NE(edit, nullptr);
  // createStandardContextMenu leaves the menu to its caller to delete.
  std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
  std::vector<std::pair<QString, QString>> texts;
  // Separators are skipped because their empty text would be reported as not Chinese.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts.push_back({"entry", a->text()});
  EXPECT_GE(texts.size(), 6u);
  EXPECT_EQ(notChinese(texts), "");
}

}  // namespace
}  // namespace sonavell::test
