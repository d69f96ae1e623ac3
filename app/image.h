// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The application image: what the runtime is started with.
//
// Threading: the image is constant; the launcher reads it once, before the
// runtime starts.
#pragma once

#include "platform/runtime.h"

extern "C" const sonavell::AppImage* sonavell_image();
