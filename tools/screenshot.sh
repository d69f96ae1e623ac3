#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Photographs the real main window under a private X display into
# docs/main-window.png (or the path given), with the project's own services.
#   tools/screenshot.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/main-window.png}
build=${SONAVELL_BUILD:-build}  # another build folder, if wanted

tools/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONAVELL_TESTS=ON >/dev/null
cmake --build "$build" --target main_window_screenshot

services=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-shot.XXXXXX")
trap 'tools/services.sh stop "$services"; rm -rf "$services"' EXIT
eval "$(tools/services.sh start "$services")"

mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=xcb "$build"/tests/app/windows/main_window_screenshot "$out"
echo "Wrote $out"
