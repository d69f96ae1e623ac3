// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The same program with the runtime linked in, ended as soon as the runtime
// entry is in hand: the baseline for the payload's start-up.
#include <unistd.h>

#include "app/image.h"
#include "launcher/payload_format.h"

int main() {
  void* entry = GetNewSock(sonavell::launcher::kInterfaceVersion);
  _exit(entry && sonavell_image() ? 0 : 1);
}
