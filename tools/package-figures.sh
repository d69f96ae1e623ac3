#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the Debian package of a Release build: its size, the installed
# size it declares, and what the program file is made of. These go stale with
# every change, so they are never typed into the README by hand.
#   tools/package-figures.sh [BUILD-DIR]            (default: build-release)
#   tools/package-figures.sh --readme [BUILD-DIR]   also rewrites README.md's
#                                                   block between the markers
set -euo pipefail
cd "$(dirname "$0")/.."
readme=false
if [ "${1:-}" = --readme ]; then readme=true; shift; fi
build=${1:-build-release}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null
out=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-figures.XXXXXX")
trap 'rm -rf "$out"' EXIT
cmake -DOUT="$out" -P "$build/packaging/make-deb.cmake" >/dev/null
deb=$(echo "$out"/sonavell_*.deb)

kib() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1024 }'; }
bytes() { sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"; }  # 299498 -> 299,498
deb_bytes=$(stat -c %s "$deb")
installed=$(dpkg-deb -f "$deb" Installed-Size)
program=$(stat -c %s "$build/sonavell")
# The payload is the contents of the program's payload section.
payload=$(readelf -SW "$build/sonavell" \
  | awk '{ for (i = 1; i < NF; i++) if ($i == ".sonavell.payload") print $(i + 4) }')
[ -n "$payload" ] || { echo "no payload section in $build/sonavell" >&2; exit 1; }
payload=$((16#$payload))
launcher=$((program - payload))
runtime=$(stat -c %s "$build/launcher/krnln.fnr")
figures=$(cat <<END
| figure | size |
|---|---|
| the package, $(basename "$deb") | $(kib "$deb_bytes") KiB ($(bytes "$deb_bytes") bytes) |
| installed (its Installed-Size) | $installed KiB |
| \`bin/sonavell\` | $(kib "$program") KiB: the launcher and application $(kib "$launcher") KiB, the payload $(kib "$payload") KiB (the window runtime, $(kib "$runtime") KiB, compressed) |
END
)
echo "$figures"

if $readme; then
  begin='<!-- package figures: tools/package-figures.sh --readme -->'
  end='<!-- end of package figures -->'
  grep -qxF "$begin" README.md || { echo "README.md has no line: $begin" >&2; exit 1; }
  awk -v begin="$begin" -v end="$end" -v figures="$figures" '
    $0 == begin { print; print ""; print figures; print ""; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }' README.md >README.md.new
  mv README.md.new README.md
  echo "README.md updated"
fi
