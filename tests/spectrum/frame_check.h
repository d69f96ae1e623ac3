// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Expected spectrum frames written as a few runs of pixels, and a comparison
// that names the first pixels that differ instead of dumping 49,152 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "spectrum/frame.h"

namespace sonavell::spectrum::testing {

// Pixels set in order over an all-background frame; a later run wins.
struct Run {
  enum Direction { Across, Up } direction;
  int row, column;  // where the run starts
  int length;       // pixels along the row (Across) or up the column (Up)
  uint8_t value;
};

inline Run across(int row, int firstColumn, int lastColumn, uint8_t value) {
  return {Run::Across, row, firstColumn, lastColumn - firstColumn + 1, value};
}
inline Run up(int column, int firstRow, int lastRow, uint8_t value) {
  return {Run::Up, firstRow, column, lastRow - firstRow + 1, value};
}

inline Frame frameOf(const std::vector<Run>& runs) {
  Frame f{};
  for (const Run& r : runs)
    for (int i = 0; i < r.length; ++i) {
      const int row = r.direction == Run::Up ? r.row + i : r.row;
      const int column = r.direction == Run::Across ? r.column + i : r.column;
      f.at(std::size_t(row) * kImageWidth + column) = r.value;
    }
  return f;
}

// "" when equal; otherwise the count and the first few differing pixels.
inline std::string differences(std::span<const uint8_t> actual, const Frame& expected) {
  if (actual.size() != expected.size())
    return "size " + std::to_string(actual.size()) + ", want " + std::to_string(expected.size());
  std::string out;
  int count = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (actual[i] == expected[i]) continue;
    if (++count <= 8)
      out += "row " + std::to_string(i / kImageWidth) + " col " + std::to_string(i % kImageWidth) +
             ": " + std::to_string(actual[i]) + " want " + std::to_string(expected[i]) + "; ";
  }
  return count == 0 ? "" : std::to_string(count) + " pixels differ: " + out;
}

}  // namespace sonavell::spectrum::testing
