// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/image.h"

#include "app/handlers.h"
#include "app/windows/main_window.h"
#include "platform/runtime_client.h"

namespace sonavell::app {
namespace {

using layout::Binding;
using layout::Event;
using namespace main_window;

// Ties the main window's events to their handlers and gives the runtime that table, the window
// layout, the runtime binding and the exit routine in one constant record. Rows without a control
// name hold the creation and destruction events. The label row leaves the third slot null and
// fills the fourth, since its handler takes a position and modifiers.
const Binding kBindings[] = {
    {nullptr, Event::Created, onCreated},
    {nullptr, Event::Destroying, onDestroying},
    {kRecordButton, Event::Click, onRecordClick},
    {kPauseButton, Event::Click, onPauseClick},
    {kPreviewButton, Event::Click, onPreviewClick},
    {kSaveButton, Event::Click, onSaveClick},
    {kMonitorCheck, Event::Click, onMonitorClick},
    {kHelpLink, Event::LabelLeftRelease, nullptr, onHelpRelease},
    {kDeviceList, Event::ListOpening, onDeviceListOpening},
    {kRecordingTimer, Event::Tick, onRecordingTick},
    {kPreviewTimer, Event::Tick, onPreviewTick},
    {kIndicatorTimer, Event::Tick, onIndicatorTick},
};

}  // namespace
}  // namespace sonavell::app

extern "C" const sonavell::AppImage* sonavell_image() {
  using namespace sonavell;
  // Built on the first call and never destroyed before program exit, so the returned pointer stays
  // valid.
  static const AppImage image{
      AppImage::kVersion, &app::mainWindowLayout(), app::kBindings, bindRuntime, app::atExit,
  };
  return &image;
}
