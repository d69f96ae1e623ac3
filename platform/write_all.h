// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Writing every byte to an open file descriptor, through short writes and
// interrupted ones.
//
// Threading: any thread.
#pragma once

#include <cstddef>

namespace sonavell::platform {

// False when a write fails or makes no progress; how much was written then is
// unknown.
bool writeAll(int fd, const void* bytes, size_t size);

}  // namespace sonavell::platform
