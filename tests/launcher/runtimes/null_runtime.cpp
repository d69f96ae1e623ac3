// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A window runtime whose GetNewSock offers no entry.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void* GetNewSock(int32_t) { return nullptr; }
