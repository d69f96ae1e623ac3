// Handlers of preview, save and help not written yet do nothing. Each moves
// out of this file into its own when it is written; the file goes when empty.
#include "app/handlers.h"

namespace sonavell::app {

void onPreviewClick() {}
void onSaveClick() {}
void onHelpRelease(int, int, int) {}
void onPreviewTick() {}

}  // namespace sonavell::app
