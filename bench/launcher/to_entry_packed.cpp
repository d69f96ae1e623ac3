// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program as it starts from its payload, ended as soon as the runtime
// entry is in hand: what the launcher costs on top of starting a process.
#include <unistd.h>

#include "app/image.h"
#include "launcher/start.h"

int main() {
  auto entry = sonavell::launcher::prepareRuntime();
  _exit(entry && sonavell_image() ? 0 : 1);
}
