#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The build's Debian package: the package's name, version and computed
# dependencies, and that it holds exactly the installed tree.
#   package_contents_test.sh CMAKE BUILD-DIR VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmake=$1 build=$2 VERSION=$3
EXPECTED=$here/expected_files.txt BUILT=$build/sonavell
. "$here/installed_tree.sh"
. "$here/package.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

deb=$(make_package "$cmake" "$build" "$work/out" "$VERSION")

[ "$(dpkg-deb -f "$deb" Package)" = sonavell ] || fail "the package is not named sonavell"
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "the package version is not $VERSION"

# The libraries of the executable and of the window runtime packed inside it
# (Qt), computed by dpkg-shlibdeps; and what the runtime loads unlinked.
# Each just once: two lists joined would name libc6 twice, at two versions.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libsdl2-2.0-0 libpulse0 libpipewire-0.3-0 libsndfile1 libkissfft-float131 libspeexdsp1 zlib1g \
              libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins qt6-translations-l10n fonts-wqy-microhei; do
  echo ", $depends," | grep -Eq "[ ,]$needed( \(|,)" || fail "Depends lacks $needed: $depends"
done
repeated=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | sort | uniq -d)
[ -z "$repeated" ] || fail "Depends names $(echo $repeated) more than once: $depends"

dpkg-deb -x "$deb" "$work/root"
check_file_list "$work/root"
check_program "$work/root"
check_metadata "$work/root"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
