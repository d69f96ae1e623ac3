// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime's operations over the built main window (runtime.h says what
// each one means). Controls are looked up by name in the main window only.
#pragma once

#include <QWidget>

#include "platform/qt/built_window.h"
#include "platform/qt/poster.h"
#include "platform/runtime.h"

namespace sonavell::qt {

class QtRuntime final : public Runtime {
 public:
  // Created on the window thread. `main` may be set later and cleared when
  // the main window goes; until then operations on controls do nothing.
  QtRuntime() = default;
  void setMainWindow(BuiltWindow* main) { main_ = main; }

  std::string text(std::string_view control) override;
  void setText(std::string_view control, std::string_view text) override;
  bool visible(std::string_view control) override;
  void setVisible(std::string_view control, bool visible) override;
  bool enabled(std::string_view control) override;
  void setEnabled(std::string_view control, bool enabled) override;
  int width(std::string_view control) override;
  int height(std::string_view control) override;
  void setWidth(std::string_view control, int pixels) override;
  void setHeight(std::string_view control, int pixels) override;
  std::string tag(std::string_view control) override;
  void setTag(std::string_view control, std::string_view text) override;
  bool checked(std::string_view control) override;

  void addEntry(std::string_view list, std::string_view text, int32_t value) override;
  void clearEntries(std::string_view list) override;
  int entryCount(std::string_view list) override;
  int selectedIndex(std::string_view list) override;
  void setSelectedIndex(std::string_view list, int index) override;
  int32_t entryValue(std::string_view list, int index) override;
  std::string entryText(std::string_view list, int index) override;

  void setInterval(std::string_view timer, int milliseconds) override;

  CanvasHandle canvasHandle(std::string_view canvas) override;
  void drawLine(std::string_view canvas, int x1, int y1, int x2, int y2) override;
  void clear(std::string_view canvas) override;
  void repaint(std::string_view canvas) override;
  void paintIndexed(CanvasHandle canvas, const IndexedBitmap& image) override;

  bool showSaveDialog(std::string_view dialog) override;
  std::string dialogFileName(std::string_view dialog) override;
  void messageBox(std::string_view text, int style, std::string_view title,
                  WindowHandle owner) override;
  WindowHandle mainWindow() override;
  bool openModal(const layout::Window& window, WindowHandle owner) override;

  bool writeFile(std::string_view path, std::span<const std::byte> bytes) override;
  void post(std::function<void()> call) override;

 private:
  ControlRecord* find(std::string_view name);
  QWidget* widget(std::string_view name);
  QWidget* ownerWindow(WindowHandle owner);

  BuiltWindow* main_ = nullptr;
  std::vector<QPointer<QWidget>> modals_;  // open modal windows, innermost last
  Poster poster_;
};

}  // namespace sonavell::qt
