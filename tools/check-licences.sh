#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Every file of the tree names its licence and its holders, and the
# places that name them for the whole tree agree with the files:
# - `reuse lint`: each file carries SPDX lines (or, where its format has no
#   comments, an entry in .reuse/dep5), and each licence named has its text
#   in LICENSES/;
# - licensecheck: the licence it reads in each source file is the one
#   debian/copyright gives for it (GPL-3+, the AppStream file CC0-1.0), and
#   the holders and years it reads are the ones debian/copyright names.
#   tools/check-licences.sh [SOURCE-DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
fail() { echo "FAIL: $*" >&2; exit 1; }

reuse lint >"${TMPDIR:-/tmp}/reuse-lint.$$" 2>&1 || { cat "${TMPDIR:-/tmp}/reuse-lint.$$" >&2
  rm -f "${TMPDIR:-/tmp}/reuse-lint.$$"; fail "reuse lint: some file says no licence or copyright"; }
rm -f "${TMPDIR:-/tmp}/reuse-lint.$$"

holder=$(awk '/^Files: \*$/ { f = 1; next } f && /^Copyright:/ { sub(/^Copyright: */, ""); print; exit }' debian/copyright)
[ -n "$holder" ] || fail "debian/copyright has no Copyright line for Files: *"
cc0=$(awk '/^Files:/ { files = $0 } /^License: CC0-1.0$/ && files { sub(/^Files: */, "", files); print files; files = "" }' debian/copyright)

# The files that say it themselves: what git tracks, less the licence
# texts and the files .reuse/dep5 speaks for (pictures, and formats with no
# place for a comment).
mapfile -t spoken_for < <(awk '/^Files:/ { f = 1; sub(/^Files:/, "") } /^[A-Z][a-z-]*:/ && !/^Files:/ { f = 0 }
  f { for (i = 1; i <= NF; i++) print $i }' .reuse/dep5)
bad=$(git ls-files -z -- . ':!:LICENSE' ':!:LICENSES/*' ':!:.reuse/*' \
        $(printf " :!:%s" "${spoken_for[@]}") \
  | xargs -0 licensecheck --machine --copyright --check '.*' --lines 12 \
  | awk -F'\t' -v holder="$holder" -v cc0=" $cc0 " '
      {
        sub(/ *(-->|\*\/)$/, "", $3)  # the end of the comment the line is in
        want = index(cc0, " " $1 " ") ? "CC0" : "General Public License, Version 3"
        if (index($2, want) == 0) print $1 ": licence " $2 " (debian/copyright: " want ")"
        else if ($3 != holder) print $1 ": copyright \"" $3 "\" (debian/copyright: " holder ")"
      }')
[ -z "$bad" ] || fail "licensecheck and debian/copyright disagree:
$bad"
echo "licences: reuse lint passes, and licensecheck agrees with debian/copyright on every file"
