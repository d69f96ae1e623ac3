// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A picture box: its image at its own size from the top-left corner, clipped
// to the box, on the default background.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QPixmap>
#include <QWidget>

namespace sonavell::qt {

class PictureWidget : public QWidget {
 public:
  PictureWidget(QWidget* parent, QPixmap picture);
  const QPixmap& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap picture_;
};

}  // namespace sonavell::qt
