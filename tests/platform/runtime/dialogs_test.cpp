// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Modal dialogs, message boxes, further windows and file writing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/qt/picture_widget.h"
#include "platform/qt/save_dialog.h"
#include "tests/platform/runtime/test_window.h"
#include "tests/support/modal_driver.h"

namespace sonavell::test {
namespace {

// Types `name` into the open save dialog and confirms it.
void confirmName(QWidget* modal, const QString& name) {
  // A failed ASSERT leaves just this function, and then the dialog is not accepted.
  auto* dialog = qobject_cast<QFileDialog*>(modal);
  ASSERT_NE(dialog, nullptr);
  // Qt's own file dialog gives its name field this object name; a native dialog would have no such
  // child.
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
  // accept is virtual, so the call through QDialog still runs QFileDialog's version.
  static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it as protected
}

TEST(SaveDialogPreset, FiltersFromTheLayoutText) {
  struct Case {
    const char* text;
    QStringList filters;
  };
  // The text is cut at each '|' into label and pattern pairs. "A|*.a|B|*.b *.c" has four pieces
  // and gives two filters; in "A|*.a|B" the third piece has no pattern and is dropped. Empty and
  // null texts give no filters.
  const Case cases[] = {
      {"wav 音频文件|*.wav", {QStringLiteral("wav 音频文件 (*.wav)")}},
      {"A|*.a|B|*.b *.c", {QStringLiteral("A (*.a)"), QStringLiteral("B (*.b *.c)")}},
      {"A|*.a|B", {QStringLiteral("A (*.a)")}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    EXPECT_EQ(qt::toNameFilters(c.text), c.filters);
  }
}

TEST(SaveDialogPreset, OpensInTheLayoutsFolderElseTheDesktopElseHome) {
  QTemporaryDir home;
  // qgetenv returns a null array for an unset variable, which is how the end of the test knows to
  // unset XDG_CONFIG_HOME instead of leaving it empty.
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toUtf8());
  // Qt looks up the desktop folder in user-dirs.dirs under this folder, so pointing it into the
  // temporary home keeps the settings of whoever runs the test out of the result.
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  EXPECT_EQ(qt::initialFolder("/srv/takes"), QStringLiteral("/srv/takes"));
  // Must run before Desktop is created below: without that folder the answer falls back to the
  // home folder.
  EXPECT_EQ(qt::initialFolder(nullptr), home.path());
  QDir(home.path()).mkdir(QStringLiteral("Desktop"));
  EXPECT_EQ(qt::initialFolder(nullptr), home.path() + "/Desktop");
  EXPECT_EQ(qt::initialFolder(""), home.path() + "/Desktop");
  // The checks above are EXPECTs, which do not leave the test, so a failure still gets the
  // environment restored.
  qputenv("HOME", oldHome);
  if (oldConfig.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", oldConfig);
  }
}

class Dialogs : public ::testing::Test {
 protected:
  // A new window for each test; its folder() is where the save dialog first opens and where the
  // tests write their files.
  TestWindow w;
};

TEST_F(Dialogs, TheSaveDialogAddsTheSuffixAndProposesThePathChosenLast) {
  QStringList filters;
  QString proposedDir;
  {
    // showSaveDialog does not return until the dialog is closed, so the driver has to exist before
    // the call and its callback inspects and closes the dialog meanwhile. The braces end this
    // driver before the next one starts.
    ModalDriver driver([&](QWidget* m) {
      auto* d = qobject_cast<QFileDialog*>(m);
      ASSERT_NE(d, nullptr);
      filters = d->nameFilters();
      proposedDir = d->directory().absolutePath();
      EXPECT_EQ(d->parentWidget(), w.s().window());
      confirmName(m, QStringLiteral("第一次"));
    });
    ASSERT_TRUE(w.rt().showSaveDialog("对话框A"));
  }
  EXPECT_EQ(filters, QStringList{QStringLiteral("wav 音频文件 (*.wav)")});
  EXPECT_EQ(proposedDir, QDir(QString::fromStdString(w.folder())).absolutePath());
  // The name was typed without a suffix, and the filter's "*.wav" supplies it.
  const std::string first = w.folder() + "/第一次.wav";
  EXPECT_EQ(w.rt().dialogFileName("对话框A"), first);

  // Next time the last path is proposed; cancelling keeps it.
  QString proposedName;
  {
    ModalDriver driver([&](QWidget* m) {
      auto* edit = m->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // If the field is not found, proposedName stays empty and the comparison after the block
      // fails.
      if (edit) proposedName = edit->text();
      qobject_cast<QDialog*>(m)->reject();
    });
    EXPECT_FALSE(w.rt().showSaveDialog("对话框A"));
  }
  EXPECT_EQ(proposedName, QStringLiteral("第一次.wav"));
  // Cancelling returns false but does not erase the earlier choice, so a caller must go by the
  // return value and not by whether a file name is there.
  EXPECT_EQ(w.rt().dialogFileName("对话框A"), first);

  // A name typed with its suffix gets no second one.
  {
    ModalDriver driver([&](QWidget* m) { confirmName(m, QStringLiteral("second.wav")); });
    ASSERT_TRUE(w.rt().showSaveDialog("对话框A"));
  }
  EXPECT_EQ(w.rt().dialogFileName("对话框A"), w.folder() + "/second.wav");
}

TEST_F(Dialogs, AMessageBoxShowsItsIconTitleTextAndOneOkButtonOverItsOwner) {
  struct Case {
    int style;
    QMessageBox::Icon icon;
  };
  for (const Case& c : {Case{kMessageInformation, QMessageBox::Information},
                        Case{kMessageError, QMessageBox::Critical}}) {
    SCOPED_TRACE(c.style);
    // The starting values differ from the expected ones, so the checks after the block cannot pass
    // unless the callback ran.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    QWidget* parent = nullptr;
    int buttons = 0;
    bool modal = false;
    {
      ModalDriver driver([&](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        parent = box->parentWidget();
        buttons = static_cast<int>(box->buttons().size());
        modal = box->isModal();
        // Clicking OK closes the box, which lets messageBox return.
        box->button(QMessageBox::Ok)->click();
      });
      w.rt().messageBox("录音文件保存成功 , 文件大小 1.52 MB", c.style, "系统提示",
                        w.rt().mainWindow());
    }
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(title, QStringLiteral("系统提示"));
    EXPECT_EQ(text, QStringLiteral("录音文件保存成功 , 文件大小 1.52 MB"));
    EXPECT_EQ(parent, w.s().window());
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modal);
  }
  // An owner handle the runtime never gave out is no owner at all.
  QWidget* parent = w.s().window();
  {
    ModalDriver driver([&](QWidget* m) {
      parent = m->parentWidget();
      qobject_cast<QDialog*>(m)->accept();
    });
    w.rt().messageBox("x", kMessageInformation, "t", 12345);
  }
  // parent started as the main window, so null can only have come from the box itself.
  EXPECT_EQ(parent, nullptr);
}

// A further window: a label and a picture from an image file, wider than its box.
struct HelpLike {
  // Members are initialised in the order they are declared: the folder must exist before picture
  // is built from it, and picture before picturePath.
  QTemporaryDir dir;
  QString picture = dir.path() + "/p.png";
  // Keeps the bytes that pic.resource points to, so it must stay unchanged as long as the layout
  // is in use.
  std::string picturePath = picture.toStdString();
  std::vector<layout::Control> controls;
  layout::Window window{"帮助", "如何录制电脑声音", 300, 200, layout::rgb(255, 255, 255), false};

  HelpLike() {
    // The image is 40 pixels wide and its box 38, while both are 20 high.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 255));
    img.save(picture);
    controls.push_back({layout::Kind::Label, "标签1", nullptr, 10, 10, 150, 24, "1. 看下设备名称"});
    layout::Control pic{layout::Kind::Picture, "图片框1", nullptr, 10, 50, 38, 20};
    pic.resource = picturePath.c_str();
    controls.push_back(pic);
    window.controls = controls;
  }
};

TEST_F(Dialogs, AFurtherWindowIsBuiltFreshModalOverItsOwnerAndReturnsWhenClosed) {
  HelpLike help;
  // The second round shows that a closed window leaves nothing behind that keeps the same layout
  // from opening again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QString title, text;
    QWidget* parent = nullptr;
    // minimise starts as true because false is expected; the other flags start as false because
    // true is expected.
    bool modal = false, minimise = true, modalOverMain = false;
    QSize size, picture;
    QRgb lastShown = 0;
    {
      ModalDriver driver([&](QWidget* m) {
        title = m->windowTitle();
        parent = m->parentWidget();
        modal = m->isModal();
        minimise = m->windowFlags() & Qt::WindowMinimizeButtonHint;
        size = m->size();
        if (auto* l = m->findChild<QLabel*>(QStringLiteral("标签1"))) text = l->text();
        if (auto* p = m->findChild<qt::PictureWidget*>(QStringLiteral("图片框1"))) {
          picture = p->picture().size();
          // Column 37 is the last of the box's 38 and row 10 is half way down, so blue here means
          // that the picture reaches the right edge.
          lastShown = p->grab().toImage().pixel(37, 10);
        }
        modalOverMain = QApplication::activeModalWidget() == m;
        // Closing the window ends openModal, so whatever the checks need has to be copied out
        // before this.
        m->close();
      });
      EXPECT_TRUE(w.rt().openModal(help.window, w.rt().mainWindow()));
    }
    EXPECT_EQ(title, QStringLiteral("如何录制电脑声音"));
    EXPECT_EQ(text, QStringLiteral("1. 看下设备名称"));
    EXPECT_EQ(parent, w.s().window());
    EXPECT_TRUE(modal);
    EXPECT_TRUE(modalOverMain);
    EXPECT_FALSE(minimise);
    EXPECT_EQ(size, QSize(300, 200));
    EXPECT_EQ(picture, QSize(40, 20));
    EXPECT_EQ(lastShown, qRgb(0, 0, 255));
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Dialogs, AFurtherWindowWithAFaultyLayoutIsRefusedWithoutShowing) {
  HelpLike help;
  help.controls[1].parent = "标签1";  // a label cannot hold controls
  // The constructor handed the controls over before the parent was changed, so they are handed
  // over again.
  help.window.controls = help.controls;
  bool shown = false;
  // No window is expected. The driver notes one that does appear and closes it, so that a failure
  // does not leave the test waiting in openModal.
  ModalDriver driver([&](QWidget* m) {
    shown = true;
    m->close();
  });
  EXPECT_FALSE(w.rt().openModal(help.window, w.rt().mainWindow()));
  // Lets events run while the driver is still alive, so a window that shows late is noticed too.
  w.s().pump(400);
  EXPECT_FALSE(shown);
}

TEST_F(Dialogs, WritingAFileReplacesItWholeOrReportsFailure) {
  const std::string path = w.folder() + "/录音.wav";
  const std::byte longer[] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
  const std::byte shorter[] = {std::byte{9}, std::byte{8}};
  ASSERT_TRUE(w.rt().writeFile(path, longer));
  // Two bytes go over four. If the file were overwritten without being cut, 3 and 4 would remain
  // after 9 and 8.
  ASSERT_TRUE(w.rt().writeFile(path, shorter));
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("\x09\x08", 2));
  // The missing folder is not created; the write just fails.
  EXPECT_FALSE(w.rt().writeFile(w.folder() + "/无此文件夹/x.wav", shorter));
  // No bytes at all still counts as success.
  EXPECT_TRUE(w.rt().writeFile(w.folder() + "/empty.wav", {}));
}

}  // namespace
}  // namespace sonavell::test
