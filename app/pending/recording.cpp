// Handlers of the recording side not written yet do nothing. Each moves out
// of this file into its own when it is written; the file goes when empty.
#include "app/handlers.h"

namespace sonavell::app {

void onCreated() {}
void onDestroying() {}
void atExit() {}
void onRecordClick() {}
void onPauseClick() {}
void onMonitorClick() {}
void onRecordingTick() {}
void onIndicatorTick() {}

}  // namespace sonavell::app
