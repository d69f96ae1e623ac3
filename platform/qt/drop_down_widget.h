// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A drop-down list that reports its list being opened, before the entries
// show, so a handler can fill it afresh (devices plugged in meanwhile).
//
// Threading: the window thread only, as all of the runtime but post()
// (platform/runtime.h).
#pragma once

#include <QComboBox>
#include <functional>

namespace sonavell::qt {

class DropDownWidget : public QComboBox {
 public:
  explicit DropDownWidget(QWidget* parent) : QComboBox(parent) {}
  void onOpening(std::function<void()> opening) { opening_ = std::move(opening); }
  void showPopup() override;

 private:
  std::function<void()> opening_;
};

}  // namespace sonavell::qt
