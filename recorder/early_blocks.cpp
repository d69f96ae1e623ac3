// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/early_blocks.h"

#include <cstring>

namespace sonavell::recorder {

void EarlyBlocks::prepare(size_t bytes) {
  if (bytes_.size() < bytes) bytes_.resize(bytes);
  held_ = 0;
}

void EarlyBlocks::keep(const void* bytes, uint32_t length) {
  // held_ never passes the size, so the subtraction cannot wrap. With 100 bytes of room and 80
  // held, a block of 30 is dropped whole.
  if (length > bytes_.size() - held_) return;
  std::memcpy(bytes_.data() + held_, bytes, length);
  held_ += length;
}

}  // namespace sonavell::recorder
