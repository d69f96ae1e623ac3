#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the help window's pictures again (app/windows/help/*.png): builds the
# picture maker in build/ and runs it on an offscreen display.
#   tools/make-help-pictures.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target make_help_pictures
QT_QPA_PLATFORM=offscreen "$build/tools/help_pictures/make_help_pictures" app/windows/help
