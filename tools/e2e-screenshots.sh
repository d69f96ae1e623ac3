#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Photographs the real program while it records a tone, once in each spectrum
# style, through the end-to-end take (48000 Hz float), into docs/ for the README:
# docs/recording-waveform.png and docs/recording-bars.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SONAVELL_BUILD:-build}

tools/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONAVELL_TESTS=ON >/dev/null
cmake --build "$build" --target e2e_take_test

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-shots.XXXXXX")
trap 'tools/services.sh stop "$work/services"; rm -rf "$work"' EXIT
eval "$(tools/services.sh start "$work/services")"
mkdir -p "$work/shots"
SONAVELL_SCREENSHOTS="$work/shots" "$build"/tests/e2e/e2e_take_test --gtest_filter='*48000Hz_32bit_float*'
for style in waveform bars; do
  cp "$work/shots/recording-$style-48000Hz_32bit_float.png" "docs/recording-$style.png"
done
echo "Wrote docs/recording-waveform.png and docs/recording-bars.png"
