// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A label that reports the left mouse button released over it, with the
// position in the label and the modifier keys (layout.h's mouse bits). A
// label that reports it is a link: it also takes the focus with Tab, shows
// it, and Space or Enter on it reports a release at its centre.
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QLabel>
#include <functional>

namespace sonavell::qt {

class LabelWidget : public QLabel {
 public:
  using Release = std::function<void(int x, int y, int modifiers)>;
  explicit LabelWidget(QWidget* parent) : QLabel(parent) {}
  void onLeftRelease(Release r);
  bool isLink() const { return static_cast<bool>(release_); }
  // A release at the label's centre, as Space or Enter on a link gives.
  void activate(int modifiers = 0);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  Release release_;
};

}  // namespace sonavell::qt
