// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's message box on an X display, drawn by the launcher itself:
// the toolkit comes with the runtime, and the runtime may be what is broken.
// Xlib is loaded only when a box is due, so a machine without it, or a
// session without an X display (Wayland without XWayland), still gets the
// line on standard error and nothing else.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/os.h"

namespace sonavell::launcher::os {
namespace {

// The Xlib calls the box makes, looked up by name in libX11.
struct Xlib {
  void* library = nullptr;
  ~Xlib() {
    if (library) dlclose(library);
  }
#define SONAVELL_XLIB_CALLS(X)                                                                     \
  X(XOpenDisplay)                                                                                  \
  X(XCloseDisplay) X(XSetErrorHandler) X(XDefaultScreen) X(XRootWindow) X(XDisplayWidth)           \
      X(XDisplayHeight) X(XBlackPixel) X(XWhitePixel) X(XCreateSimpleWindow) X(XStoreName)         \
          X(XInternAtom) X(XChangeProperty) X(XSetWMProtocols) X(XSetWMNormalHints) X(XSetWMHints) \
              X(XSetClassHint) X(XSelectInput) X(XMapRaised) X(XNextEvent) X(XLoadQueryFont)       \
                  X(XFreeFont) X(XCreateGC) X(XFreeGC) X(XSetForeground) X(XSetFont)               \
                      X(XDrawString16) X(XTextWidth16) X(XDrawRectangle) X(XFillRectangle)         \
                          X(XLookupKeysym) X(XDestroyWindow) X(XDefaultColormap)                   \
                              X(XAllocNamedColor) X(XFillArc) X(XDrawLine) X(XSetLineAttributes)
#define SONAVELL_XLIB_POINTER(name) decltype(&::name) name = nullptr;
  SONAVELL_XLIB_CALLS(SONAVELL_XLIB_POINTER)
#undef SONAVELL_XLIB_POINTER

  bool load() {
    library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    bool all = true;
#define SONAVELL_XLIB_LOOKUP(name) \
  all = all && (name = reinterpret_cast<decltype(name)>(dlsym(library, #name))) != nullptr;
    SONAVELL_XLIB_CALLS(SONAVELL_XLIB_LOOKUP)
#undef SONAVELL_XLIB_LOOKUP
    return all;
  }
};

// Text as the 16-bit characters of an ISO 10646 font; what lies outside the
// first plane, or is not UTF-8, shows as '?'.
std::vector<XChar2b> toChar2b(std::string_view utf8) {
  std::vector<XChar2b> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 0;
    unsigned code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    bool valid = length != 0 && i + length <= utf8.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next >> 6) == 2;
      code = code << 6 | (next & 0x3F);
    }
    if (!valid) code = '?';
    out.push_back(XChar2b{static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)});
    i += valid ? length : 1;
  }
  return out;
}

// The text's lines, each cut into pieces no wider than `maxWidth`.
std::vector<std::vector<XChar2b>> wrap(const Xlib& x, XFontStruct* font, std::string_view text,
                                       int maxWidth) {
  std::vector<std::vector<XChar2b>> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::vector<XChar2b> line = toChar2b(text.substr(start, end - start));
    size_t from = 0;
    do {
      size_t count = line.size() - from;
      while (count > 1 &&
             x.XTextWidth16(font, line.data() + from, static_cast<int>(count)) > maxWidth)
        --count;
      lines.emplace_back(line.begin() + static_cast<ptrdiff_t>(from),
                         line.begin() + static_cast<ptrdiff_t>(from + count));
      from += count;
    } while (from < line.size());
    start = end + 1;
  }
  return lines;
}

// Errors the server reports for a request of the box (a window manager that
// refuses a hint) must not end the program before the box is seen.
int ignoreError(Display*, XErrorEvent*) { return 0; }

constexpr int kPadding = 20;
constexpr int kButtonWidth = 80;
constexpr int kIconSize = 32;  // the error sign left of the text: a red disc with a white cross

// Where everything goes, worked out from the text in the box's font.
struct Layout {
  std::vector<std::vector<XChar2b>> lines;
  int lineHeight = 0, textX = 0, width = 0, height = 0;
  int buttonX = 0, buttonY = 0, buttonHeight = 0;

  Layout(const Xlib& x, XFontStruct* font, std::string_view text, int screenWidth)
      : lines(wrap(x, font, text, screenWidth * 3 / 4)),
        lineHeight(font->ascent + font->descent + 2),
        textX(kPadding + kIconSize + kPadding / 2) {
    int textWidth = 0;
    for (const auto& line : lines)
      textWidth =
          std::max(textWidth, x.XTextWidth16(font, line.data(), static_cast<int>(line.size())));
    width = std::max(textX + textWidth, kButtonWidth) + kPadding;
    buttonHeight = lineHeight + 10;
    buttonX = (width - kButtonWidth) / 2;
    buttonY =
        kPadding + std::max(static_cast<int>(lines.size()) * lineHeight, kIconSize) + kPadding;
    height = buttonY + buttonHeight + kPadding;
  }

  bool onButton(const XButtonEvent& e) const {
    return e.x >= buttonX && e.x < buttonX + kButtonWidth && e.y >= buttonY &&
           e.y < buttonY + buttonHeight;
  }
};

// A top-level window of fixed size in the middle of the screen, named and
// typed as a dialog for the window manager, closable through it.
Window createWindow(const Xlib& x, Display* display, const Layout& layout, const std::string& title,
                    Atom deleteWindow) {
  const int screen = x.XDefaultScreen(display);
  Window window = x.XCreateSimpleWindow(
      display, x.XRootWindow(display, screen),
      (x.XDisplayWidth(display, screen) - layout.width) / 2,
      (x.XDisplayHeight(display, screen) - layout.height) / 2, static_cast<unsigned>(layout.width),
      static_cast<unsigned>(layout.height), 1, x.XBlackPixel(display, screen),
      x.XWhitePixel(display, screen));
  x.XStoreName(display, window, title.c_str());
  x.XChangeProperty(display, window, x.XInternAtom(display, "_NET_WM_NAME", False),
                    x.XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
  Atom dialogType = x.XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  x.XChangeProperty(display, window, x.XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialogType), 1);
  long pid = getpid();  // lets a desktop tell whose box it is, and end a hung one
  x.XChangeProperty(display, window, x.XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  x.XSetWMProtocols(display, window, &deleteWindow, 1);
  XSizeHints size{};
  size.flags = PPosition | PSize | PMinSize | PMaxSize;
  size.min_width = size.max_width = layout.width;
  size.min_height = size.max_height = layout.height;
  x.XSetWMNormalHints(display, window, &size);
  XWMHints wm{};
  wm.flags = InputHint;
  wm.input = True;
  x.XSetWMHints(display, window, &wm);
  char name[] = "sonavell", className[] = "Sonavell";
  XClassHint classHint{name, className};
  x.XSetClassHint(display, window, &classHint);
  x.XSelectInput(display, window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask);
  return window;
}

struct Colours {
  unsigned long black, white, sign;
};

void paint(const Xlib& x, Display* display, Window window, GC gc, XFontStruct* font,
           const Layout& layout, const Colours& colour) {
  x.XSetForeground(display, gc, colour.white);
  x.XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(layout.width),
                   static_cast<unsigned>(layout.height));
  x.XSetForeground(display, gc, colour.sign);
  x.XFillArc(display, window, gc, kPadding, kPadding, kIconSize, kIconSize, 0, 360 * 64);
  x.XSetForeground(display, gc, colour.white);
  x.XSetLineAttributes(display, gc, 3, LineSolid, CapRound, JoinRound);
  const int a = kPadding + kIconSize / 3, b = kPadding + kIconSize * 2 / 3;
  x.XDrawLine(display, window, gc, a, a, b, b);
  x.XDrawLine(display, window, gc, a, b, b, a);
  x.XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
  x.XSetForeground(display, gc, colour.black);
  for (size_t i = 0; i < layout.lines.size(); ++i)
    x.XDrawString16(display, window, gc, layout.textX,
                    kPadding + static_cast<int>(i) * layout.lineHeight + font->ascent,
                    layout.lines[i].data(), static_cast<int>(layout.lines[i].size()));
  x.XDrawRectangle(display, window, gc, layout.buttonX, layout.buttonY, kButtonWidth - 1,
                   static_cast<unsigned>(layout.buttonHeight - 1));
  const auto ok = toChar2b("OK");
  const int okWidth = x.XTextWidth16(font, ok.data(), static_cast<int>(ok.size()));
  x.XDrawString16(display, window, gc, layout.buttonX + (kButtonWidth - okWidth) / 2,
                  layout.buttonY + 5 + font->ascent, ok.data(), static_cast<int>(ok.size()));
}

}  // namespace

bool showMessageBox(std::string_view title, std::string_view text) {
  Xlib x;
  if (!x.load()) return false;
  Display* display = x.XOpenDisplay(nullptr);  // null when DISPLAY is unset or unreachable
  if (!display) return false;
  x.XSetErrorHandler(ignoreError);
  XFontStruct* font = x.XLoadQueryFont(display, "fixed");
  if (!font) {
    x.XCloseDisplay(display);
    return false;
  }
  const int screen = x.XDefaultScreen(display);
  const Layout layout(x, font, text, x.XDisplayWidth(display, screen));
  Colours colour{x.XBlackPixel(display, screen), x.XWhitePixel(display, screen), 0};
  XColor red{}, exact{};
  colour.sign =
      x.XAllocNamedColor(display, x.XDefaultColormap(display, screen), "#D32F2F", &red, &exact)
          ? red.pixel
          : colour.black;
  const Atom deleteWindow = x.XInternAtom(display, "WM_DELETE_WINDOW", False);
  const Window window = createWindow(x, display, layout, std::string(title), deleteWindow);
  GC gc = x.XCreateGC(display, window, 0, nullptr);
  x.XSetFont(display, gc, font->fid);
  x.XMapRaised(display, window);

  // Dismissed by its button, by Return, Enter, Escape or Space, or by the
  // window manager's close.
  bool pressed = false, dismissed = false;
  while (!dismissed) {
    XEvent e;
    x.XNextEvent(display, &e);
    if (e.type == Expose && e.xexpose.count == 0)
      paint(x, display, window, gc, font, layout, colour);
    if (e.type == ButtonPress && e.xbutton.button == Button1) pressed = layout.onButton(e.xbutton);
    if (e.type == ButtonRelease && e.xbutton.button == Button1)
      dismissed = pressed && layout.onButton(e.xbutton);
    if (e.type == KeyPress) {
      const KeySym key = x.XLookupKeysym(&e.xkey, 0);
      dismissed = key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
    }
    if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow)
      dismissed = true;
  }
  x.XFreeGC(display, gc);
  x.XDestroyWindow(display, window);
  x.XFreeFont(display, font);
  x.XCloseDisplay(display);
  return true;
}

}  // namespace sonavell::launcher::os
