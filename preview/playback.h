// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's stream: a finished take played back from its beginning.
// Window thread only.
#pragma once

#include <cstdint>

namespace sonavell::preview {

// Plays the WAV image of `length` bytes at `image`, decoded in place: the
// image must stay unchanged until stopPlayback(). Its end is reported
// through end_notification.h.
void startPlayback(const uint8_t* image, uint32_t length);
// Frees the stream. The handle is cleared as it is freed, so a later end of
// that stream, or the free when a recording opens, finds nothing of it left.
void stopPlayback();

}  // namespace sonavell::preview
