// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/control_style.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>

namespace sonavell::qt {

// Unset colours come back as `fallback`. applyColours tests `set` first, so the empty fallback it
// passes is never used.
QColor toQColor(layout::Colour c, QColor fallback) {
  return c.set ? QColor(c.r, c.g, c.b) : fallback;
}

QFont toQFont(const layout::Font& f, const QFont& windowFont) {
  if (!f.family) return windowFont;
  QFont font(QString::fromUtf8(f.family));
  // Once a family is named, nothing is taken from windowFont: a pixel size of 0 or less leaves the
  // size Qt gives a new font.
  if (f.pixelSize > 0) font.setPixelSize(f.pixelSize);
  // Qt 6 takes weights from 1 to 1000, so 0 becomes 1 and 1200 becomes 1000.
  font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 1, 1000)));
  font.setUnderline(f.underline);
  return font;
}

Qt::Alignment toQtAlignment(layout::Align a) {
  switch (a) {
    case layout::Align::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case layout::Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case layout::Align::Left: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

void applyColours(QWidget& w, const layout::Control& c) {
  // A copy: no change below reaches the widget before setPalette.
  QPalette pal = w.palette();
  if (c.foreground.set) {
    const QColor fg = toQColor(c.foreground, {});
    // Which role a widget draws its text with depends on its class, so all three get the colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      pal.setColor(role, fg);
  }
  if (c.background.set) {
    const QColor bg = toQColor(c.background, {});
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(role, bg);
    w.setAutoFillBackground(true);
  } else if (c.kind == layout::Kind::Canvas || c.kind == layout::Kind::Edit ||
             c.kind == layout::Kind::Picture) {
    // These sit on the system's default background, not on their window's colour.
    const QColor standard = QApplication::palette().color(QPalette::Window);
    pal.setColor(QPalette::Window, standard);
    pal.setColor(QPalette::Base, standard);
    // A canvas without a colour of its own gets no automatic fill; makeWidget already passed it
    // this same default colour.
    w.setAutoFillBackground(c.kind != layout::Kind::Canvas);
  }
  w.setPalette(pal);
}

}  // namespace sonavell::qt
