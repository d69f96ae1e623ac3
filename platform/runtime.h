// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window runtime as the application sees it: real windows built from
// layouts (layout.h), the operations handlers use on their controls, and the
// application image the runtime is started with. No toolkit type appears here.
//
// Threading: every operation runs on the window thread only, except post(),
// which any thread may call (audio threads included). Handlers run on the
// window thread, one at a time.
//
// Controls are named as in their layout and looked up in the main window. An
// unknown name is ignored by writes and reads as empty / 0 / -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/layout.h"

namespace sonavell {

using CanvasHandle = uintptr_t;  // 0: none
using WindowHandle = uintptr_t;  // 0: no owner

// One colour-table entry, in the byte order of a device-independent bitmap.
struct PaletteEntry {
  uint8_t blue, green, red, reserved;
};

// An 8-bit indexed picture; row 0 is the bottom row on screen when bottomUp.
struct IndexedBitmap {
  const uint8_t* pixels;  // width × height bytes, row by row
  int width, height;
  bool bottomUp;
  const PaletteEntry* palette;  // 256 entries
};

// Message-box styles.
inline constexpr int kMessageInformation = 0x40;
inline constexpr int kMessageError = 0x10;

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Captions and texts of buttons, labels, check boxes and edit boxes (UTF-8).
  virtual std::string text(std::string_view control) = 0;
  virtual void setText(std::string_view control, std::string_view text) = 0;
  virtual bool visible(std::string_view control) = 0;
  virtual void setVisible(std::string_view control, bool visible) = 0;
  virtual bool enabled(std::string_view control) = 0;
  virtual void setEnabled(std::string_view control, bool enabled) = 0;
  virtual int width(std::string_view control) = 0;
  virtual int height(std::string_view control) = 0;
  virtual void setWidth(std::string_view control, int pixels) = 0;
  virtual void setHeight(std::string_view control, int pixels) = 0;
  // A free text every control carries; empty until written.
  virtual std::string tag(std::string_view control) = 0;
  virtual void setTag(std::string_view control, std::string_view text) = 0;
  // Ticked check box, selected radio button.
  virtual bool checked(std::string_view control) = 0;

  // Drop-down lists. Entries keep the order they were added in.
  virtual void addEntry(std::string_view list, std::string_view text, int32_t value) = 0;
  // Removes every entry; nothing is selected then.
  virtual void clearEntries(std::string_view list) = 0;
  virtual int entryCount(std::string_view list) = 0;
  // -1 when nothing is selected; writing an index out of range selects nothing.
  virtual int selectedIndex(std::string_view list) = 0;
  virtual void setSelectedIndex(std::string_view list, int index) = 0;
  virtual int32_t entryValue(std::string_view list, int index) = 0;     // 0 out of range
  virtual std::string entryText(std::string_view list, int index) = 0;  // empty out of range

  // Timers: interval in ms, 0 stops; a new interval restarts the count.
  virtual void setInterval(std::string_view timer, int milliseconds) = 0;

  // Canvases. A line is drawn with the canvas's pen and stays: it is drawn
  // again at every repaint. What paintIndexed puts on the canvas does not:
  // clear() and repaint() both show the background (and the lines) again.
  virtual CanvasHandle canvasHandle(std::string_view canvas) = 0;
  virtual void drawLine(std::string_view canvas, int x1, int y1, int x2, int y2) = 0;
  virtual void clear(std::string_view canvas) = 0;
  virtual void repaint(std::string_view canvas) = 0;
  // Puts the picture at the canvas's top-left corner, clipped to the canvas.
  // A zero or unknown handle paints nothing.
  virtual void paintIndexed(CanvasHandle canvas, const IndexedBitmap& image) = 0;

  // Dialogs, all modal; each returns when the user has closed it.
  // The save dialog keeps the path chosen last and proposes it next time.
  virtual bool showSaveDialog(std::string_view dialog) = 0;  // true: confirmed
  virtual std::string dialogFileName(std::string_view dialog) = 0;
  virtual void messageBox(std::string_view text, int style, std::string_view title,
                          WindowHandle owner) = 0;
  virtual WindowHandle mainWindow() = 0;
  // Builds a fresh window from `window`, modal over `owner`; returns once it is closed.
  virtual bool openModal(const layout::Window& window, WindowHandle owner) = 0;

  // Writes the bytes to `path`, creating or replacing the file. The old file
  // stays as it was unless the whole new content was written.
  virtual bool writeFile(std::string_view path, std::span<const std::byte> bytes) = 0;

  // Runs `call` on the window thread soon after. Callable from any thread.
  virtual void post(std::function<void()> call) = 0;
};

// What the application hands the runtime: its main window, the handlers bound
// to that window's events, and the routines run around the program's life.
struct AppImage {
  static constexpr uint32_t kVersion = 1;
  uint32_t version = kVersion;
  const layout::Window* mainWindow = nullptr;
  std::span<const layout::Binding> bindings{};
  // Called first, before any window exists, with the runtime to use.
  void (*attach)(Runtime& runtime) = nullptr;
  // The end-of-program routine: runs once the main window is gone.
  void (*atExit)() = nullptr;
};

// The runtime library's entry, as GetNewSock(1000) returns it: builds and shows
// the main window, runs the event loop until it is closed, returns 0.
using RuntimeEntry = int (*)(const void* image);

}  // namespace sonavell

// Exported by the runtime library: the runtime entry for interface version
// 1000, or null for any other.
extern "C" void* GetNewSock(int32_t version);
