// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// sonavell-direct: the program without its payload, the runtime linked in.
// The baseline the payload's start-up cost is measured against.
#include "app/image.h"
#include "launcher/command_line.h"
#include "launcher/failure.h"
#include "launcher/os.h"
#include "launcher/payload_format.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  using namespace sonavell::launcher;
  if (auto asked = askedFor(std::span(argv, static_cast<size_t>(argc)).subspan(argc > 0 ? 1 : 0)))
    return printAnswer(*asked);
  auto entry = reinterpret_cast<sonavell::RuntimeEntry>(GetNewSock(kInterfaceVersion));
  if (!entry) {
    os::printErrorLine("Error: " + std::string(message(Failure::RuntimeNullEntry)));
    return 1;
  }
  entry(sonavell_image());
  return 0;
}
