#include "app/image.h"

#include "app/handlers.h"
#include "app/windows/main_window.h"
#include "platform/runtime_client.h"

namespace sonavell::app {
namespace {

using layout::Binding;
using layout::Event;

const Binding kBindings[] = {
    {nullptr, Event::Created, onCreated},
    {nullptr, Event::Destroying, onDestroying},
    {"按钮1", Event::Click, onRecordClick},
    {"按钮4", Event::Click, onPauseClick},
    {"按钮2", Event::Click, onPreviewClick},
    {"按钮3", Event::Click, onSaveClick},
    {"选择框1", Event::Click, onMonitorClick},
    {"标签5", Event::LabelLeftRelease, nullptr, onHelpRelease},
    {"组合框1", Event::ListOpening, onDeviceListOpening},
    {"时钟1", Event::Tick, onRecordingTick},
    {"时钟2", Event::Tick, onPreviewTick},
    {"时钟3", Event::Tick, onIndicatorTick},
};

}  // namespace
}  // namespace sonavell::app

extern "C" const sonavell::AppImage* sonavell_image() {
  using namespace sonavell;
  static const AppImage image{
      AppImage::kVersion, &app::mainWindowLayout(), app::kBindings, bindRuntime, app::atExit,
  };
  return &image;
}
