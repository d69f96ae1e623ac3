// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Photographs the real main window, as the X server shows it, into a PNG:
// the application image on the real runtime and the real audio library,
// after the first indicator tick. Used by tools/screenshot.sh.
#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/image.h"
#include "platform/qt/host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  std::string error;
  auto host = sonavell::qt::Host::start(sonavell_image(), &error);
  if (!host) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  QEventLoop wait;
  QTimer::singleShot(900, &wait, &QEventLoop::quit);
  wait.exec();
  QWidget* window = host->window();
  const QPixmap shot = window->screen()->grabWindow(window->winId());
  const bool saved = !shot.isNull() && shot.save(QString::fromLocal8Bit(argv[1]), "PNG");
  host->close();
  if (!saved) {
    std::fprintf(stderr, "Error: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
