#include "app/preview_state.h"

#include "platform/runtime_client.h"

namespace sonavell::preview {

bool playing() { return rt().text(kButton) == kPlayingCaption; }

}  // namespace sonavell::preview
