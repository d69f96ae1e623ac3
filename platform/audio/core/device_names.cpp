// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/device_names.h"

#include <cctype>
#include <map>

namespace sonavell::audio {

// Shown names are made in two passes: baseDeviceName takes a trailing number off, then
// numberRepeats counts equal names in list order, so "Mic", "Mic (3)" comes out as "Mic", "Mic
// (2)".
std::string baseDeviceName(const std::string& name) {
  const size_t open = name.rfind(" (");
  if (open == std::string::npos || name.size() < open + 4 || name.back() != ')') return name;
  const std::string digits = name.substr(open + 2, name.size() - open - 3);
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return name;
  // At most nine digits keep std::stoi within int, and the length test above leaves at least one
  // for front(); "Mic (1)" and "Mic (02)" stay whole.
  if (digits.size() > 9 || digits.front() == '0' || std::stoi(digits) < 2) return name;
  return name.substr(0, open);
}

std::vector<std::string> numberRepeats(const std::vector<std::string>& names) {
  std::vector<std::string> numbered;
  std::map<std::string, int> seen;
  for (const std::string& name : names) {
    const int count = ++seen[name];
    numbered.push_back(count > 1 ? name + " (" + std::to_string(count) + ")" : name);
  }
  return numbered;
}

std::vector<std::string> shownDeviceNames(const std::vector<std::string>& sdlNames) {
  std::vector<std::string> bases;
  for (const std::string& sdlName : sdlNames) bases.push_back(baseDeviceName(sdlName));
  return numberRepeats(bases);
}

}  // namespace sonavell::audio
