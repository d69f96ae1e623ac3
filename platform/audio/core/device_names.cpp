// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/core/device_names.h"

#include <cctype>
#include <map>

namespace sonavell::audio {

std::string baseDeviceName(const std::string& name) {
  const size_t open = name.rfind(" (");
  if (open == std::string::npos || name.size() < open + 4 || name.back() != ')') return name;
  const std::string digits = name.substr(open + 2, name.size() - open - 3);
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return name;
  if (digits.size() > 9 || digits.front() == '0' || std::stoi(digits) < 2) return name;
  return name.substr(0, open);
}

int sameNamedNumber(const std::string& shown) {
  const std::string base = baseDeviceName(shown);
  if (base == shown) return 1;
  return std::stoi(shown.substr(base.size() + 2));
}

std::vector<std::string> shownDeviceNames(const std::vector<std::string>& sdlNames) {
  std::vector<std::string> shown;
  std::map<std::string, int> seen;
  for (const std::string& sdlName : sdlNames) {
    std::string name = baseDeviceName(sdlName);
    const int count = ++seen[name];
    if (count > 1) name += " (" + std::to_string(count) + ")";
    shown.push_back(std::move(name));
  }
  return shown;
}

}  // namespace sonavell::audio
