// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A shape: an unfilled rectangle outlined one pixel wide along the edges of its
// box; it may hold controls.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QColor>
#include <QWidget>

namespace sonavell::qt {

class ShapeWidget : public QWidget {
 public:
  ShapeWidget(QWidget* parent, QColor outline);
  QColor outline() const { return outline_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor outline_;
};

}  // namespace sonavell::qt
