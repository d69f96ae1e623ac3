// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/palette.h"

namespace sonavell::spectrum {

std::array<PaletteEntry, 256> colourTable() {
  std::array<PaletteEntry, 256> table{};
  for (int i = 1; i <= 127; ++i) {
    // Entry 1 gets green 254, red 2; entry 127 the reverse.
    table[i].green = static_cast<uint8_t>(256 - 2 * i);
    table[i].red = static_cast<uint8_t>(2 * i);
  }
  return table;
}

}  // namespace sonavell::spectrum
