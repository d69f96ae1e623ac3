// Handlers not written yet do nothing. Each moves out of this file into its
// own when it is written.
#include "app/handlers.h"

namespace sonavell::app {

void onCreated() {}
void onDestroying() {}
void atExit() {}
void onRecordClick() {}
void onPauseClick() {}
void onPreviewClick() {}
void onSaveClick() {}
void onMonitorClick() {}
void onHelpRelease(int, int, int) {}
void onRecordingTick() {}
void onPreviewTick() {}
void onIndicatorTick() {}

}  // namespace sonavell::app
