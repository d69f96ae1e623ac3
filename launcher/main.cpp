// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: answer --help or --version, or else start the
// window runtime from the payload with the application image this
// executable carries.
#include <malloc.h>

#include "app/image.h"
#include "launcher/command_line.h"
#include "launcher/start.h"

// Each thread the allocator gives an arena of its own reserves 64 MiB of
// address space. Threads made late (a capture's, whose device opens on it
// after the start returned; the save dialog's) would then take, under an
// address-space limit, the room the sound server's memory pool and the
// take need: a few arenas, made while the window starts, serve them all.
constexpr int kAllocatorArenas = 4;

int main(int argc, char** argv) {
  mallopt(M_ARENA_MAX, kAllocatorArenas);
  using namespace sonavell::launcher;
  if (auto asked = askedFor(std::span(argv, static_cast<size_t>(argc)).subspan(argc > 0 ? 1 : 0)))
    return printAnswer(*asked);
  return run(sonavell_image());
}
