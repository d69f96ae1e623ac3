// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/help_pictures/device_list_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QTest>

#include "app/windows/main_window.h"
#include "platform/qt/host.h"
#include "tools/help_pictures/red_marks.h"

namespace sonavell::tools {
namespace {

// The part of the client area the picture shows.
const QRect kCrop(31, 138, 506, 174);

AppImage pictureImage() {
  AppImage image;
  image.mainWindow = &app::mainWindowLayout();
  return image;
}

// What a window shows, with its open pop-ups drawn over it where they lie.
QImage composite(QWidget* window, QWidget* popup) {
  QImage out = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  QPainter p(&out);
  const QPoint at = popup->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
  p.drawPixmap(at, popup->grab());
  return out;
}

}  // namespace

QImage deviceListWindow(const QStringList& devices, QString* error) {
  static const AppImage image = pictureImage();
  std::string why;
  auto host = qt::Host::start(&image, &why);
  if (!host) {
    *error = QString::fromStdString(why);
    return {};
  }
  for (int i = 0; i < devices.size(); ++i)
    host->runtime().addEntry(app::main_window::kDeviceList, devices[i].toStdString(), i);
  // With the first entry chosen the list drops open downwards from the box.
  host->runtime().setSelectedIndex(app::main_window::kDeviceList, 0);

  auto* list = qobject_cast<QComboBox*>(host->control(app::main_window::kDeviceList));
  if (!list) {
    *error = "the main window has no device list";
    return {};
  }
  list->showPopup();
  QAbstractItemView* view = list->view();
  view->setCurrentIndex(view->model()->index(int(devices.size()) - 1, 0));
  QTest::qWait(200);  // the pop-up's opening animation, and a paint

  QImage whole = composite(host->window(), view->window());
  const QRect last = view->visualRect(view->currentIndex());
  // Just past the end of the highlighted name.
  const int nameEnd = last.left() + view->fontMetrics().horizontalAdvance(devices.last()) + 18;
  const QPoint pointAt = view->viewport()->mapToGlobal(QPoint(nameEnd, last.center().y())) -
                         host->window()->mapToGlobal(QPoint(0, 0));
  list->hidePopup();
  host->close();

  QImage picture = whole.copy(kCrop);
  QPainter p(&picture);
  const QPointF tip = QPointF(pointAt - kCrop.topLeft()) + QPointF(0, 0.5);
  drawArrow(p, tip + QPointF(80, 0), tip);
  p.end();
  return picture;
}

}  // namespace sonavell::tools
