// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: answer --help or --version, or else start the
// window runtime from the payload with the application image this
// executable carries.
#include "app/image.h"
#include "launcher/command_line.h"
#include "launcher/start.h"

int main(int argc, char** argv) {
  using namespace sonavell::launcher;
  if (auto asked = askedFor(std::span(argv, static_cast<size_t>(argc)).subspan(argc > 0 ? 1 : 0)))
    return printAnswer(*asked);
  return run(sonavell_image());
}
