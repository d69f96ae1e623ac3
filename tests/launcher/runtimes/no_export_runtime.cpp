// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A shared library that is no window runtime: it lacks GetNewSock.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void* GetOtherSock(int32_t) { return nullptr; }
