// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/layout_check.h"

#include <set>
#include <string_view>

namespace sonavell::qt {
namespace {

using layout::Event;
using layout::Kind;

// Checks a window's control table and the bindings to it, stopping at the first fault and
// returning it as text. checkWindow() checks the layout first because the binding check looks
// controls up by name: find() returns the first match, which is the right one only once names are
// known to be unique.
const layout::Control* find(const layout::Window& w, std::string_view name) {
  for (const auto& c : w.controls)
    if (c.name && name == c.name) return &c;
  return nullptr;
}

// Created and Destroying belong to the window itself, so they fit no kind of control and a binding
// of them to a control is refused.
bool eventFits(Kind kind, Event event) {
  switch (event) {
    case Event::Click: return kind == Kind::Button || kind == Kind::CheckBox || kind == Kind::Radio;
    case Event::Tick: return kind == Kind::Timer;
    case Event::LabelLeftRelease: return kind == Kind::Label;
    case Event::ListOpening: return kind == Kind::DropDown;
    case Event::Created:
    case Event::Destroying: return false;
  }
  return false;
}

}  // namespace

std::string checkLayout(const layout::Window& w) {
  if (!w.name || !*w.name) return "the window has no name";
  if (w.clientWidth <= 0 || w.clientHeight <= 0) return "the window has no size";
  // Names of the controls visited so far, the current one included. The views point into the
  // layout's own strings.
  std::set<std::string_view> seen;
  for (const auto& c : w.controls) {
    if (!c.name || !*c.name) return "a control has no name";
    const std::string name = c.name;
    if (!seen.insert(c.name).second) return "two controls are named " + name;
    if (c.width < 0 || c.height < 0) return name + " has a negative size";
    if (c.kind == Kind::Timer && c.interval < 0) return name + " has a negative interval";
    // Only a null text is refused; an empty one passes.
    if (!c.text) return name + " has no text";
    for (const auto& e : c.entries)
      if (!e.text) return name + " has an entry without text";
    if (c.captionOf) {
      if (c.kind != Kind::Label) return name + " is the caption of a control but not a label";
      // The search covers the whole table, so a label may caption a control that comes after it.
      const layout::Control* target = find(w, c.captionOf);
      if (!target || target == &c) return name + " is the caption of the unknown control " + c.captionOf;
    }
    if (c.parent) {
      // Parents come first, so building in table order always finds them.
      const layout::Control* p = find(w, c.parent);
      // The control's own name is already in the set, so naming itself as parent needs the
      // separate test. With A (parent B) listed before B, find() does return B, but the set holds
      // only A at that point and the layout is refused.
      if (!p || !seen.contains(c.parent) || p == &c)
        return name + " names the parent " + c.parent + ", not laid out before it";
      if (p->kind != Kind::Canvas && p->kind != Kind::Shape)
        return name + " has the parent " + c.parent + ", which cannot hold controls";
    }
  }
  return {};
}

std::string checkBindings(const layout::Window& w, std::span<const layout::Binding> bindings) {
  for (const auto& b : bindings) {
    const bool mouse = b.event == Event::LabelLeftRelease;
    // A label release is delivered through the mouse member and other events through handler, so a
    // binding with only the wrong one filled counts as having none.
    if (mouse ? !b.mouse : !b.handler) {
      return std::string("a binding of ") + (b.control ? b.control : "the window") +
             " has no handler";
    }
    if (!b.control) {
      if (b.event != Event::Created && b.event != Event::Destroying)
        return "the window itself has only creation and destruction events";
      continue;
    }
    const layout::Control* c = find(w, b.control);
    if (!c) return std::string("a binding names the unknown control ") + b.control;
    if (!eventFits(c->kind, b.event))
      return std::string("the control ") + b.control + " has no such event";
  }
  return {};
}

std::string checkWindow(const layout::Window& window, std::span<const layout::Binding> bindings) {
  std::string fault = checkLayout(window);
  if (fault.empty()) fault = checkBindings(window, bindings);
  return fault;
}

}  // namespace sonavell::qt
