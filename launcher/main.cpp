// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: start the window runtime from the payload with
// the application image this executable carries.
#include "app/image.h"
#include "launcher/start.h"

int main() { return sonavell::launcher::run(sonavell_image()); }
