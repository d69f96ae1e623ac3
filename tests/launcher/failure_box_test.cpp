// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A start that fails from the desktop is seen: a message box titled "Error"
// with the failure's text, on the test's X display, which the user dismisses;
// the standard-error line and the exit status stay as a terminal sees them.
// Without a display only standard error is used.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/crafted_program.h"

// Last: Xlib's macros (None, Bool, Status) would change the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace sonavell::launcher::testing {
namespace {

// A program whose runtime file is no library: its failure has a cause line.
std::string craftBroken(Scratch& scratch) {
  PayloadRecipe recipe;
  // These 18 bytes are shorter than an ELF header, which is why the loader's reason is "file too
  // short".
  pack::appendRecord(recipe.data, "krnln.fnr", bytesOf("plain text, no ELF"));
  return scratch.craft(withTrailer(buildPayload(recipe)));
}

struct Image {
  int width = 0, height = 0;
  // Row by row from the top: with a width of 10, the pixel at (3, 2) has index 23. `at` checks no
  // bounds.
  std::vector<unsigned long> pixels;
  unsigned long at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Image grab(Display* d, Drawable drawable, int width, int height) {
  Image image{width, height, {}};
  XImage* x = XGetImage(d, drawable, 0, 0, static_cast<unsigned>(width),
                        static_cast<unsigned>(height), AllPlanes, ZPixmap);
  // An empty image has width 0. As `whole` or as `part` it gives no match in find, so a failed
  // grab counts as text not found.
  if (!x) return {};
  for (int y = 0; y < height; ++y)
    for (int col = 0; col < width; ++col) image.pixels.push_back(XGetPixel(x, col, y));
  XDestroyImage(x);
  return image;
}

// `text` as the server draws it in the "fixed" font, black on white.
Image render(Display* d, const std::string& text) {
  XFontStruct* font = XLoadQueryFont(d, "fixed");
  if (!font) return {};
  // The image is just the text's advance width by the font's ascent plus descent. A match
  // therefore includes the white around the letters, and the box has to draw with the same font
  // and colours.
  const int width = XTextWidth(font, text.data(), static_cast<int>(text.size()));
  const int height = font->ascent + font->descent;
  const int screen = DefaultScreen(d);
  Pixmap pixmap =
      XCreatePixmap(d, RootWindow(d, screen), static_cast<unsigned>(width),
                    static_cast<unsigned>(height), static_cast<unsigned>(DefaultDepth(d, screen)));
  GC gc = XCreateGC(d, pixmap, 0, nullptr);
  XSetFont(d, gc, font->fid);
  XSetForeground(d, gc, WhitePixel(d, screen));
  // A new pixmap's contents are undefined, so the background must be filled before the text is
  // drawn.
  XFillRectangle(d, pixmap, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSetForeground(d, gc, BlackPixel(d, screen));
  // XDrawString takes the baseline, not the top edge; at y = ascent the tallest letters begin in
  // row 0.
  XDrawString(d, pixmap, gc, 0, font->ascent, text.data(), static_cast<int>(text.size()));
  Image image = grab(d, pixmap, width, height);
  XFreeGC(d, gc);
  XFreePixmap(d, pixmap);
  XFreeFont(d, font);
  return image;
}

// Where `part` appears pixel for pixel inside `whole`.
std::optional<std::pair<int, int>> find(const Image& whole, const Image& part) {
  // Without this an empty part would match at once at (0, 0), and a missing font would pass for a
  // found text.
  if (part.width == 0) return std::nullopt;
  // Only positions where the part fits entirely are tried: a part 13 high in a box 20 high starts
  // at rows 0 to 7. This also keeps both `at` calls in range.
  for (int y = 0; y + part.height <= whole.height; ++y)
    for (int x = 0; x + part.width <= whole.width; ++x) {
      bool same = true;
      for (int py = 0; same && py < part.height; ++py)
        for (int px = 0; same && px < part.width; ++px)
          same = whole.at(x + px, y + py) == part.at(px, py);
      if (same) return std::pair{x, y};
    }
  return std::nullopt;
}

// Gives text for a property of 8-bit items and a decimal number for a single 32-bit item. A
// property that is absent or has another type than `type` gives an empty string. At most 1024
// units of 4 bytes are read.
std::string property(Display* d, Window w, const char* name, Atom type) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string value;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (format == 8) value.assign(reinterpret_cast<char*>(data), count);
    // Xlib hands out 32-bit items as an array of long, even where long has 64 bits.
    if (format == 32 && count == 1) value = std::to_string(*reinterpret_cast<long*>(data));
    XFree(data);
  }
  return value;
}

// The viewable top-level window whose _NET_WM_PID is `pid`.
std::optional<Window> windowOf(Display* d, pid_t pid) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::optional<Window> found;
  // Lists only the root's direct children, so a box that a window manager had put inside a frame
  // of its own would not be found.
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    // A window that exists but is not mapped yet is passed over; callers poll until it is
    // viewable.
    if (property(d, children[i], "_NET_WM_PID", XA_CARDINAL) == std::to_string(pid) &&
        XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// Polls `ready` until it holds; a guard against a hang, not a measure of speed.
bool eventually(const std::function<bool()>& ready) {
  // 3000 tries with 10 ms between them come to about 30 seconds, plus the time `ready` itself
  // takes.
  for (int i = 0; i < 3000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The mask chooses the clients that selected such events on the window; with an empty mask the
// event goes to the client that created it. The flush is needed because no reply is awaited that
// would push the request out.
void send(Display* d, Window w, XEvent event, long mask) {
  XSendEvent(d, w, False, mask, &event);
  XFlush(d);
}

// Sends press and release at the same place, in coordinates relative to the window.
void clickAt(Display* d, Window w, int x, int y) {
  XEvent e{};
  e.xbutton.window = w;
  e.xbutton.button = Button1;
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.type = ButtonPress;
  send(d, w, e, ButtonPressMask);
  e.type = ButtonRelease;
  send(d, w, e, ButtonReleaseMask);
}

void pressKey(Display* d, Window w, KeySym key) {
  XEvent e{};
  e.type = KeyPress;
  e.xkey.window = w;
  // Key events carry a keycode, so the symbol is looked up in the server's current keyboard
  // mapping.
  e.xkey.keycode = XKeysymToKeycode(d, key);
  send(d, w, e, KeyPressMask);
}

// Asks the window to close in the ICCCM way: the protocol's atom travels in the first data word of
// a WM_PROTOCOLS message. The connection is not cut, so the program itself decides to end.
void closeByWindowManager(Display* d, Window w) {
  XEvent e{};
  e.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  send(d, w, e, NoEventMask);
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

TEST(FailureBox, ShowsTheFailureTitledErrorUntilDismissed) {
  const char* displayName = std::getenv("DISPLAY");
  std::unique_ptr<Display, DisplayCloser> display(displayName ? XOpenDisplay(displayName)
                                                              : nullptr);
  if (!display) GTEST_SKIP() << "needs the test's X display";
  Display* d = display.get();

  struct Dismissal {
    const char* name;
    std::function<void(Window w, std::pair<int, int> ok)> dismiss;
  };
  // `ok` is the top left corner of the label "OK" in the box. The click goes 3 pixels right and
  // down from it, so a label found at (40, 60) is clicked at (43, 63). The other ways ignore the
  // position.
  const Dismissal dismissals[] = {
      {"its OK button clicked",
       [&](Window w, std::pair<int, int> ok) { clickAt(d, w, ok.first + 3, ok.second + 3); }},
      {"Return pressed", [&](Window w, std::pair<int, int>) { pressKey(d, w, XK_Return); }},
      {"Escape pressed", [&](Window w, std::pair<int, int>) { pressKey(d, w, XK_Escape); }},
      {"closed by the window manager",
       [&](Window w, std::pair<int, int>) { closeByWindowManager(d, w); }},
  };
  for (const Dismissal& way : dismissals) {
    SCOPED_TRACE(way.name);
    Scratch scratch;
    const std::string runtime = (scratch.tmp() / "E_N1A2B" / "krnln.fnr").string();
    Started started = scratch.launchInBackground(craftBroken(scratch), {{"DISPLAY", displayName}});

    std::optional<Window> box;
    const bool shown = eventually([&] { return (box = windowOf(d, started.pid())).has_value(); });
    std::optional<std::pair<int, int>> message, cause, ok;
    if (shown) {
      EXPECT_EQ(property(d, *box, "WM_NAME", XA_STRING), "Error");
      EXPECT_EQ(property(d, *box, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False)), "Error");
      const Image expectedMessage = render(d, "Failed to load kernel library!");
      const Image expectedCause = render(d, runtime + ": file too short");
      const Image expectedOk = render(d, "OK");
      Image seen;
      // A window can be viewable before its contents are drawn, so the box is grabbed again until
      // the message appears. The result is not used here: a message that never comes leaves
      // `message` empty and fails further down. The cause and the button are then looked for in
      // the last grab.
      eventually([&] {
        XWindowAttributes a;
        XGetWindowAttributes(d, *box, &a);
        seen = grab(d, *box, a.width, a.height);
        message = find(seen, expectedMessage);
        return message.has_value();
      });
      cause = find(seen, expectedCause);
      ok = find(seen, expectedOk);
      // The judge tells texts apart: a text the box does not hold is not found in it.
      EXPECT_FALSE(find(seen, render(d, "Failed to load kernel library?")));
      if (message && cause) {
        EXPECT_LT(message->second, cause->second) << "the cause under the message";
      }
      way.dismiss(*box, ok.value_or(std::pair{0, 0}));
    } else {
      // No box means nothing to dismiss, and a launcher that is still running would keep wait()
      // from returning.
      kill(started.pid(), SIGKILL);
    }
    Finished run = started.wait();
    // Asserted only after wait(), so that leaving the test early does not leave the child behind.
    ASSERT_TRUE(shown) << run.err;
    EXPECT_TRUE(message) << "the message";
    EXPECT_TRUE(cause) << "the cause";
    EXPECT_TRUE(ok) << "the OK button";
    EXPECT_EQ(run.err, "Error: Failed to load kernel library! (" + runtime + ": file too short)\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

// Where no box can be shown the start fails at once, with the line alone.
TEST(FailureBox, WithoutADisplayOnlyStandardErrorIsUsed) {
  // An empty optional stands for an unset variable. Each case has to name DISPLAY, because at()
  // below throws for a missing key.
  const Environment cases[] = {
      {{"DISPLAY", std::nullopt}},
      {{"DISPLAY", ":65000"}},  // no server answers
      {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-0"}},
  };
  for (const Environment& environment : cases) {
    SCOPED_TRACE(environment.at("DISPLAY").value_or("(unset)"));
    Scratch scratch;
    const std::string runtime = (scratch.tmp() / "E_N1A2B" / "krnln.fnr").string();
    Finished run = scratch.launch(craftBroken(scratch), environment);
    EXPECT_EQ(run.err, "Error: Failed to load kernel library! (" + runtime + ": file too short)\n");
    EXPECT_EQ(run.status, 1);
  }
}

}  // namespace
}  // namespace sonavell::launcher::testing
