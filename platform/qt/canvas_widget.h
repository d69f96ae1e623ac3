// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A canvas: a plain surface in its background colour. Lines drawn on it are
// kept and drawn again at every paint; a directly painted picture is shown
// only until the canvas is cleared or repainted. A picture that repeats the
// one shown asks for no paint at all, one that changes some rows only for
// those rows.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QColor>
#include <QLine>
#include <QList>
#include <QWidget>

#include "platform/qt/indexed_bitmap.h"
#include "platform/runtime.h"

namespace sonavell::qt {

class CanvasWidget : public QWidget {
 public:
  CanvasWidget(QWidget* parent, QColor background, QColor pen);

  void addLine(QLine line);
  // At the top-left corner, clipped; false (and nothing changes) for an
  // unusable picture.
  bool showDirect(const IndexedBitmap& image);
  void dropDirect();  // back to background and lines

  const QList<QLine>& lines() const { return lines_; }
  bool hasDirect() const { return showing_; }
  QColor background() const { return background_; }
  QColor pen() const { return pen_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_, pen_;
  QList<QLine> lines_;
  ShownPicture direct_;  // kept while hidden, so the next frame reuses its pixels
  bool showing_ = false;
};

}  // namespace sonavell::qt
