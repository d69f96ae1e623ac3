// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/help_pictures/output_device_panel.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "tools/help_pictures/red_marks.h"

namespace sonavell::tools {
namespace {

constexpr int kWidth = 362, kHeight = 153;
// The strip is 32 pixels high. The pop-up ends at y 110 and its shadow at 112, which leaves a
// clear gap above the strip.
constexpr int kPanelTop = 121;  // the strip of the panel along the bottom

// Draws the icon with its top left corner at the given point. The painter's state is saved and
// restored, so the shift, pen and brush do not reach the caller's later drawing.
void drawSpeaker(QPainter& p, QPointF at, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(at);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(QPolygonF({{0, 5}, {4, 5}, {9, 0}, {9, 16}, {4, 11}, {0, 11}}));
  p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting at
  // -50 and sweeping 100 degrees makes a wave that bulges to the right.
  p.drawArc(QRectF(6, 3, 8, 10), -50 * 16, 100 * 16);
  p.drawArc(QRectF(5, 0, 13, 16), -50 * 16, 100 * 16);
  p.restore();
}

void drawPopup(QPainter& p, const QString& deviceName) {
  const QRectF popup(70, 6, 284, 104);
  QPainterPath shape;
  shape.addRoundedRect(popup, 8, 8);
  // This function does not restore the painter, so smoothing stays on for the panel drawn after
  // it.
  p.setRenderHint(QPainter::Antialiasing);
  // The shadow goes down first, two pixels lower, so the pop-up covers all but its bottom edge.
  p.fillPath(shape.translated(0, 2), QColor(0, 0, 0, 40));  // a soft shadow
  p.fillPath(shape, QColor(250, 250, 250));
  p.setPen(QPen(QColor(200, 200, 200), 1));
  p.drawPath(shape);

  QFont caption("WenQuanYi Micro Hei");
  caption.setPixelSize(11);
  p.setFont(caption);
  p.setPen(QColor(110, 110, 110));
  p.drawText(QRectF(86, 14, 250, 16), Qt::AlignLeft | Qt::AlignVCenter, "输出设备");

  QFont name("WenQuanYi Micro Hei");
  name.setPixelSize(13);
  name.setBold(true);
  p.setFont(name);
  p.setPen(QColor(30, 30, 30));
  p.drawText(QRectF(86, 33, 250, 20), Qt::AlignLeft | Qt::AlignVCenter, deviceName);

  // The volume slider: icon, track, filled part and knob.
  drawSpeaker(p, {86, 64}, QColor(60, 60, 60));
  const QRectF track(114, 70, 180, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(205, 205, 205));
  p.drawRoundedRect(track, 2, 2);
  p.setBrush(QColor(53, 132, 228));
  // 126 of the track's 180 pixels is the 70% written beside it; the knob below uses the same 126,
  // so the three change together.
  p.drawRoundedRect(QRectF(track.left(), track.top(), 126, 4), 2, 2);
  p.setBrush(Qt::white);
  p.setPen(QPen(QColor(160, 160, 160), 1));
  p.drawEllipse(QPointF(track.left() + 126, 72), 7, 7);
  p.setFont(caption);
  p.setPen(QColor(60, 60, 60));
  p.drawText(QRectF(302, 64, 44, 16), Qt::AlignLeft | Qt::AlignVCenter, "70%");

  p.setPen(QColor(110, 110, 110));
  p.drawText(QRectF(86, 86, 250, 16), Qt::AlignLeft | Qt::AlignVCenter, "声音设置…");
}

// Paints the strip and hands back, through speakerBox, the rectangle around the speaker icon for
// the caller to frame.
void drawPanel(QPainter& p, QRectF& speakerBox) {
  p.fillRect(QRectF(0, kPanelTop, kWidth, kHeight - kPanelTop), QColor(36, 36, 40));
  QFont clock("WenQuanYi Micro Hei");
  clock.setPixelSize(12);
  p.setFont(clock);
  p.setPen(QColor(235, 235, 235));
  p.drawText(QRectF(296, kPanelTop, 60, kHeight - kPanelTop), Qt::AlignCenter, "10:24");
  // The network and battery icons beside the speaker.
  p.setPen(QPen(QColor(220, 220, 220), 1.6));
  p.setBrush(Qt::NoBrush);
  // Both arcs share the centre x 214, 18 below the panel's top, and cover the top quarter of their
  // circles, from 45 to 135 degrees.
  p.drawArc(QRectF(206, kPanelTop + 10, 16, 16), 45 * 16, 90 * 16);
  p.drawArc(QRectF(210, kPanelTop + 14, 8, 8), 45 * 16, 90 * 16);
  p.drawRect(QRectF(266, kPanelTop + 11, 16, 9));
  p.fillRect(QRectF(268, kPanelTop + 13, 10, 5), QColor(220, 220, 220));
  drawSpeaker(p, {236, kPanelTop + 8.0}, QColor(235, 235, 235));
  speakerBox = QRectF(229, kPanelTop + 3, 27, 26);
}

}  // namespace

QImage outputDevicePanel(const QString& deviceName) {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  // A new QImage of this size has uninitialised pixels, so the fill must come before any drawing.
  image.fill(Qt::transparent);  // the corners around the pop-up stay clear
  QPainter p(&image);
  drawPopup(p, deviceName);
  QRectF speakerBox;
  drawPanel(p, speakerBox);
  // The frame needs the box that drawPanel has just set, and the red marks come last so that
  // nothing covers them.
  drawFrame(p, speakerBox);
  // The tip stops six pixels short of the text at x 86, and y 43 is the middle of the name's row,
  // 33 to 53.
  drawArrow(p, {20, 43}, {80, 43});  // at the device's name
  p.end();
  return image;
}

}  // namespace sonavell::tools
