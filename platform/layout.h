// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Window layouts as plain data: what the window runtime builds real windows
// and controls from. The application's windows (app/windows/) are tables of
// these; nothing here depends on the toolkit.
//
// Threading: layouts and binding tables are constant data, read from any
// thread; the runtime builds windows from them on the window thread.
#pragma once

#include <cstdint>
#include <span>

namespace sonavell::layout {

enum class Kind : uint8_t {
  Canvas,  // a drawing surface; may hold child controls
  Label,
  DropDown,  // a list the user can only pick from
  CheckBox,
  Radio,  // radio buttons with the same `group` exclude each other
  Button,
  Shape,       // an unfilled outlined rectangle; may hold child controls
  Edit,        // a single-line readout
  Timer,       // takes no room
  SaveDialog,  // takes no room
  Picture,     // shows `resource`, an image stored with the layout
};

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
  bool set = false;  // false: the toolkit's default colour
};
constexpr Colour rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, true}; }

enum class Align : uint8_t { Left, Center, Right };  // always centred vertically
enum class Cursor : uint8_t { Arrow, Hand };

struct Font {
  const char* family = nullptr;  // nullptr: the window's font
  int pixelSize = 12;            // character height in pixels
  int weight = 400;
  bool underline = false;
};

struct Entry {
  const char* text;
  int32_t value;
};

struct Control {
  Kind kind;
  const char* name;
  const char* parent = nullptr;  // a Canvas or Shape of the same window; nullptr: the window
  int x = 0, y = 0, width = 0, height = 0;
  const char* text = "";  // caption; a SaveDialog's proposed file name
  Colour foreground{}, background{};
  Colour pen{};  // Canvas and Shape: the colour lines and outlines are drawn with
  Font font{};
  Align align = Align::Left;
  bool visible = true;
  bool enabled = true;
  bool checked = false;              // CheckBox, Radio
  std::span<const Entry> entries{};  // DropDown
  int selected = -1;                 // DropDown
  int group = 0;                     // Radio
  Cursor cursor = Cursor::Arrow;
  int interval = 0;                // Timer, in ms; 0: stopped
  const char* resource = nullptr;  // Picture: the resource path of its image
  // SaveDialog: "description|pattern[|description|pattern...]", the suffix
  // added to a name typed without one, and the folder it opens in (nullptr:
  // the user's desktop, else home).
  const char* filter = nullptr;
  const char* defaultSuffix = nullptr;
  const char* initialFolder = nullptr;
  // What a screen reader says of the control: its name, for a control that
  // shows no text of its own (a canvas, a shape, a picture), and a longer
  // description of what it shows (nullptr: none).
  const char* spokenName = nullptr;
  const char* description = nullptr;
  // Label: the control of the same window it is the caption of, which a
  // screen reader then names by the label's text (nullptr: none).
  const char* captionOf = nullptr;
};

struct Window {
  const char* name;
  const char* caption;
  int clientWidth, clientHeight;  // fixed: the user cannot resize the window
  Colour background{};
  bool minimizeButton = true;  // the close button is always there; never a maximise button
  Font font{};                 // default font of the controls
  std::span<const Control> controls{};
};

enum class Event : uint8_t {
  Created,           // the window and its controls exist, before any user input
  Destroying,        // the window is about to be destroyed
  Click,             // Button, CheckBox, Radio
  Tick,              // Timer
  LabelLeftRelease,  // left mouse button released over a Label
  ListOpening,       // DropDown: its list is about to show its entries
};

using Handler = void (*)();
// `modifiers` holds the keys held down at the release, as these bits.
inline constexpr int kMouseShift = 1;
inline constexpr int kMouseControl = 2;
inline constexpr int kMouseAlt = 4;
using MouseHandler = void (*)(int x, int y, int modifiers);

struct Binding {
  const char* control;  // nullptr: the window itself
  Event event;
  Handler handler = nullptr;
  MouseHandler mouse = nullptr;  // LabelLeftRelease only
};

}  // namespace sonavell::layout
