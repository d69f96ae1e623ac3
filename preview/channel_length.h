// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How long a channel is, in seconds: its byte length through the library's
// conversion, narrowed to single precision like the position beside it.
//
// Threading: the window thread, as the preview's handlers.
#pragma once

#include <cstdint>

namespace sonavell::preview {

float channelLengthSeconds(uint32_t channel);

}  // namespace sonavell::preview
