#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The build's Debian package through lintian, Debian's own checker: no error
# and no warning, the other tags listed.
#   package_lintian_test.sh CMAKE BUILD-DIR VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmake=$1 build=$2 version=$3
. "$here/installed_tree.sh"
. "$here/package.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-lintian.XXXXXX")
trap 'rm -rf "$work"' EXIT

deb=$(make_package "$cmake" "$build" "$work/out" "$version")
run_lintian "$deb"
echo "lintian: $(basename "$deb") has no error and no warning"
