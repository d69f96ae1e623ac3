// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace sonavell::platform {

bool writeAll(int fd, const void* bytes, size_t size) {
  const auto* next = static_cast<const unsigned char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd, next, size);
    // The signal came before any byte was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // If 300 of 1000 bytes went out, the next pass starts at byte 300 with 700 left.
    next += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace sonavell::platform
