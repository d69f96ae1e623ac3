// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the help window's two pictures: ./make_help_pictures OUTPUT_FOLDER
// writes output_device.png and device_list.png there. Run through
// tools/make-help-pictures.sh, which builds it and keeps the display offscreen.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "tools/help_pictures/device_list_window.h"
#include "tools/help_pictures/output_device_panel.h"

namespace {

// What the pictures show: one output device, and the capture devices of a
// machine with two microphones, where the output's monitor is the third.
const QString kOutput = QStringLiteral("Built-in Audio Analog Stereo");
const QStringList kCaptureDevices = {
    QStringLiteral("Microphone - Built-in Audio"),
    QStringLiteral("USB Microphone"),
    QStringLiteral("Monitor of Built-in Audio Analog Stereo"),
};

bool save(const QImage& picture, const QDir& folder, const char* name) {
  const QString path = folder.filePath(QString::fromUtf8(name));
  if (picture.isNull() || !picture.save(path, "PNG")) {
    std::fprintf(stderr, "Error: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  std::printf("%s: %d x %d\n", path.toLocal8Bit().constData(), picture.width(), picture.height());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QString error;
  const QImage list = sonavell::tools::deviceListWindow(kCaptureDevices, &error);
  if (list.isNull()) {
    std::fprintf(stderr, "Error: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  const bool ok = save(sonavell::tools::outputDevicePanel(kOutput), folder, "output_device.png") &&
                  save(list, folder, "device_list.png");
  return ok ? 0 : 1;
}
