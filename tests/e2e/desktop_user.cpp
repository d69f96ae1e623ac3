// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/desktop_user.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/e2e/child_process.h"

namespace sonavell::e2e {
namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// A window may go away between finding it and asking about it; the calls
// then fail and say so in their results instead of ending the test.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Reads decimal IDs separated by white space and stops at the first thing that is not a number;
// empty text gives no IDs.
std::vector<WindowId> parseIds(const std::string& text) {
  std::vector<WindowId> ids;
  std::istringstream in(text);
  for (WindowId id; in >> id;) ids.push_back(id);
  return ids;
}

}  // namespace

DesktopUser::DesktopUser() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) throw std::runtime_error("cannot open the X display named by DISPLAY");
  // The handler holds for the whole process, not just this display. Xlib's default one would print
  // the error and exit.
  XSetErrorHandler(ignoreError);
}

DesktopUser::~DesktopUser() { XCloseDisplay(dpy(display_)); }

// Looks at least once, even with a limit of 0, then again after 20 ms pauses. The limit is checked
// only between rounds, so a slow search can overrun it. A width or height of 0 accepts any size.
std::optional<WindowId> DesktopUser::findWindow(const std::string& titlePattern,
                                                std::chrono::milliseconds limit, int width,
                                                int height) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    std::string found;
    // xdotool search exits with status 1 when nothing matches yet.
    try {
      found = runCommand({"xdotool", "search", "--onlyvisible", "--name", titlePattern});
    } catch (const std::runtime_error&) {
    }
    for (WindowId id : parseIds(found)) {
      // A window that has gone meanwhile has an all-zero geometry, so it fails any size asked for.
      const Geometry g = geometry(id);
      if ((width == 0 || g.width == width) && (height == 0 || g.height == height)) return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

Geometry DesktopUser::geometry(WindowId w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy(display_), w, &a)) return {};
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame;
  // translating the window's (0, 0) to the root gives its place on the screen.
  XTranslateCoordinates(dpy(display_), w, a.root, 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

bool DesktopUser::awaitHidden(WindowId w, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    XWindowAttributes a{};
    XSync(dpy(display_), False);
    // A destroyed window fails the query and counts as hidden. IsViewable also needs every
    // ancestor mapped, so a window whose frame is unmapped counts too.
    if (!XGetWindowAttributes(dpy(display_), w, &a) || a.map_state != IsViewable) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string DesktopUser::title(WindowId w) {
  return runCommand({"xdotool", "getwindowname", std::to_string(w)});
}

void DesktopUser::click(WindowId w, int x, int y) {
  runCommand({"xdotool", "mousemove", "--window", std::to_string(w), std::to_string(x),
              std::to_string(y), "click", "1"});
}

// The keystrokes go to whatever window has the input focus, 20 ms apart, so the right one must be
// focused first.
void DesktopUser::type(const std::string& text) {
  runCommand({"xdotool", "type", "--delay", "20", text});
}

void DesktopUser::key(const std::string& keys) { runCommand({"xdotool", "key", keys}); }

// --sync returns only once the window has the focus, so that keys sent next reach it.
void DesktopUser::focus(WindowId w) {
  runCommand({"xdotool", "windowfocus", "--sync", std::to_string(w)});
}

std::string DesktopUser::clipboard() {
  return runCommand({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
}

QImage DesktopUser::grab(WindowId w) {
  // What the screen shows where the window is, as a screenshot tool takes it:
  // the window's own contents may live in a buffer of the toolkit's.
  const Geometry g = geometry(w);
  if (g.width <= 0) return {};
  Display* d = dpy(display_);
  // Reads from the root window, so anything lying over the window is in the picture. An area
  // reaching outside the screen makes the call fail, which gives an empty image.
  XImage* image =
      XGetImage(d, DefaultRootWindow(d), g.x, g.y, g.width, g.height, AllPlanes, ZPixmap);
  if (!image) return {};
  // The shifts below hold only for these masks: pixel 0x336699 splits into red 0x33, green 0x66
  // and blue 0x99.
  if (image->red_mask != 0xff0000 || image->green_mask != 0xff00 || image->blue_mask != 0xff) {
    XDestroyImage(image);
    throw std::runtime_error("the display is not 24-bit true colour");
  }
  QImage out(g.width, g.height, QImage::Format_RGB32);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      out.setPixel(
          x, y,
          qRgb((p & image->red_mask) >> 16, (p & image->green_mask) >> 8, p & image->blue_mask));
    }
  XDestroyImage(image);
  return out;
}

// Asks the program to close the window by itself, so it can still show a dialog or refuse. Returns
// without waiting; awaitHidden tells when the window is gone.
void DesktopUser::requestClose(WindowId w) {
  Display* d = dpy(display_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  // Without the flush the event could stay in Xlib's output buffer until some later call.
  XFlush(d);
}

}  // namespace sonavell::e2e
