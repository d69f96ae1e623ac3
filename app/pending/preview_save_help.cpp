// Handlers of the preview not written yet do nothing. Each moves out of this
// file into its own when it is written; the file goes when empty.
#include "app/handlers.h"

namespace sonavell::app {

void onPreviewClick() {}
void onPreviewTick() {}

}  // namespace sonavell::app
