# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Making the build's Debian package and judging it as the archive's checker
# does. Sourced after installed_tree.sh (for fail).

# The Debian package of BUILD, made by dpkg-deb from its staged install
# (cmake/Package.cmake), into OUT; prints the package's path.
make_package() {  # cmake build out version
  local log=$3.log
  "$1" -DOUT="$3" -P "$2/packaging/make-deb.cmake" >"$log" 2>&1 \
    || { cat "$log" >&2; fail "making the package failed"; }
  local deb
  deb=$(echo "$3"/sonavell_"$4"_*.deb)
  [ -f "$deb" ] || fail "no sonavell_${4}_<arch>.deb in $(ls "$3")"
  echo "$deb"
}

# lintian with every tag shown, informational and pedantic ones too. An
# error or a warning fails: one that has to stay gets an override in the
# package with its reason, and a line in the README's packaging notes.
# Sets $lintian_tags to what it printed.
run_lintian() {  # deb
  local status=0 output
  output=$(lintian --display-info --pedantic --fail-on error,warning "$1" 2>&1) || status=$?
  lintian_tags=$(grep -v '^running with root privileges' <<<"$output" || true)
  [ -z "$lintian_tags" ] || echo "$lintian_tags"
  [ "$status" -eq 0 ] || fail "lintian finds errors or warnings in $(basename "$1") (status $status)"
}
