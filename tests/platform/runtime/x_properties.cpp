// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/runtime/x_properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sonavell::test {
namespace {

// Looks up window properties over its own X connection and copies them into standard containers.
// The constructor connects, items() does each fetch, and has() and atomNames() interpret its
// result, so both need ok() to be true first.
Display* dpy(void* d) { return static_cast<Display*>(d); }

// The 32-bit items of a property; nullopt when it is not set.
std::optional<std::vector<unsigned long>> items(Display* d, unsigned long window,
                                                const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 64 items of format 32 come back.
  if (XGetWindowProperty(d, window, XInternAtom(d, property, False), 0, 64, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) != Success)
    return std::nullopt;
  std::optional<std::vector<unsigned long>> out;
  // A set property of format 8 or 16 yields an empty vector, not nullopt, so has() still reports
  // it.
  if (type != None) {
    out.emplace();
    // Xlib hands 32-bit items over as longs.
    if (format == 32)
      out->assign(reinterpret_cast<unsigned long*>(data),
                  reinterpret_cast<unsigned long*>(data) + count);
  }
  // The items were copied above, so Xlib's buffer can go.
  if (data) XFree(data);
  return out;
}

}  // namespace

XProperties::XProperties() : display_(XOpenDisplay(nullptr)) {}

XProperties::~XProperties() {
  if (display_) XCloseDisplay(dpy(display_));
}

bool XProperties::has(unsigned long window, const char* property) {
  return items(dpy(display_), window, property).has_value();
}

std::vector<std::string> XProperties::atomNames(unsigned long window, const char* property) {
  std::vector<std::string> names;
  // value_or() returns a vector by value, which the loop keeps alive.
  for (unsigned long a :
       items(dpy(display_), window, property).value_or(std::vector<unsigned long>{})) {
    char* name = XGetAtomName(dpy(display_), a);
    names.push_back(name ? name : "?");
    if (name) XFree(name);
  }
  return names;
}

}  // namespace sonavell::test
