// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A window runtime that keeps what the spectrum module asks of it: control
// sizes, canvas handles, the frames painted (copied, with their palette) and
// the message boxes shown. Everything else is inert.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace sonavell::spectrum::testing {

// One paintIndexed call. Pixels and palette are copies, so a test can inspect them after the
// caller's buffers are gone or reused.
struct Painted {
  CanvasHandle canvas;
  std::vector<uint8_t> pixels;
  int width, height;
  bool bottomUp;
  std::vector<PaletteEntry> palette;
};

// One messageBox call, with both texts copied out of the string views, which are only sure to be
// valid during the call.
struct Shown {
  std::string text;
  int style;
  std::string title;
  WindowHandle owner;
};

// A test registers its controls, runs the module against this object and then reads the public
// records. The setters both log and update, so a size read back later reflects earlier writes.
class RecordingRuntime : public Runtime {
 public:
  // The zero defaults are also what width() and height() answer for a control that does not exist.
  struct Size {
    int width = 0, height = 0;
  };
  // std::less<> lets find() take a string_view without building a std::string; the same holds for
  // handles.
  std::map<std::string, Size, std::less<>> sizes;            // controls that exist
  std::map<std::string, CanvasHandle, std::less<>> handles;  // canvases among them
  std::vector<std::string> sizeWrites;                       // "height 画板2 96", ...
  std::vector<Painted> painted;
  std::vector<Shown> shown;

  // Fills both maps. A control entered in sizes alone exists but has canvas handle 0. Adding a
  // name again replaces its size and handle.
  void addCanvas(std::string name, CanvasHandle handle, Size size) {
    sizes[name] = size;
    handles[name] = handle;
  }

  int width(std::string_view c) override { return find(c).width; }
  int height(std::string_view c) override { return find(c).height; }
  // The write is logged even when the control is unknown, but no size entry is created for it.
  // Widths and heights share one log, so their relative order can be checked.
  void setWidth(std::string_view c, int px) override {
    sizeWrites.push_back("width " + std::string(c) + " " + std::to_string(px));
    if (auto it = sizes.find(c); it != sizes.end()) it->second.width = px;
  }
  void setHeight(std::string_view c, int px) override {
    sizeWrites.push_back("height " + std::string(c) + " " + std::to_string(px));
    if (auto it = sizes.find(c); it != sizes.end()) it->second.height = px;
  }
  // Looks up with find() rather than operator[], so asking for an unknown canvas gives 0 without
  // adding it.
  CanvasHandle canvasHandle(std::string_view c) override {
    auto it = handles.find(c);
    return it == handles.end() ? 0 : it->second;
  }
  void paintIndexed(CanvasHandle canvas, const IndexedBitmap& image) override {
    // One byte per pixel with no padding between rows: a 512 × 96 image copies 49152 bytes. The
    // cast comes before the product, so it is computed in size_t.
    const auto bytes = static_cast<std::size_t>(image.width) * image.height;
    // The palette pointer must lead to at least 256 entries, whatever indices the pixels use.
    painted.push_back({canvas,
                       {image.pixels, image.pixels + bytes},
                       image.width,
                       image.height,
                       image.bottomUp,
                       {image.palette, image.palette + 256}});
  }
  void messageBox(std::string_view text, int style, std::string_view title,
                  WindowHandle owner) override {
    shown.push_back({std::string(text), style, std::string(title), owner});
  }

  std::string text(std::string_view) override { return {}; }
  void setText(std::string_view, std::string_view) override {}
  bool visible(std::string_view) override { return false; }
  void setVisible(std::string_view, bool) override {}
  bool enabled(std::string_view) override { return false; }
  void setEnabled(std::string_view, bool) override {}
  std::string tag(std::string_view) override { return {}; }
  void setTag(std::string_view, std::string_view) override {}
  bool checked(std::string_view) override { return false; }
  void addEntry(std::string_view, std::string_view, int32_t) override {}
  void clearEntries(std::string_view) override {}
  std::string entryText(std::string_view, int) override { return {}; }
  int entryCount(std::string_view) override { return 0; }
  int selectedIndex(std::string_view) override { return -1; }
  void setSelectedIndex(std::string_view, int) override {}
  int32_t entryValue(std::string_view, int) override { return 0; }
  void setInterval(std::string_view, int) override {}
  void drawLine(std::string_view, int, int, int, int) override {}
  void clear(std::string_view) override {}
  void repaint(std::string_view) override {}
  bool showSaveDialog(std::string_view) override { return false; }
  std::string dialogFileName(std::string_view) override { return {}; }
  WindowHandle mainWindow() override { return 0; }
  bool openModal(const layout::Window&, WindowHandle) override { return false; }
  bool writeFile(std::string_view, std::span<const std::byte>) override { return false; }
  // Runs the call before returning, on the caller's thread, so tests need no event loop. A call
  // that posts again nests inside the first, and an empty function throws std::bad_function_call.
  void post(std::function<void()> call) override { call(); }

 private:
  // Returns a copy, so changing the result leaves the record alone; the setters do their own
  // lookup for that reason.
  Size find(std::string_view c) {
    auto it = sizes.find(c);
    return it == sizes.end() ? Size{} : it->second;
  }
};

}  // namespace sonavell::spectrum::testing
