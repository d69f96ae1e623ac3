#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program after each way a distribution or a user strips an
# installed program: GNU strip in its forms, dh_strip's split of the debug
# symbols, dwz, llvm-strip. Each copy must still start its runtime from its
# payload section.
#   stripped_program_test.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
. "$here/installed_tree.sh"

# A sanitizer build is no program a distribution ships or strips, and its
# runtime reports would judge something else: skipped, as CTest shows.
symbols=$(readelf --dyn-syms -W "$build/sonavell")  # read whole: grep -q would cut the pipe
if grep -qE ' __(asan|tsan)_' <<<"$symbols"; then
  echo "skipped: a sanitizer build of the program"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-stripped.XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Each case: a name, then the commands over {} (the copy), one per ';'.
# dh_strip and dh_dwz leave a program that is already stripped alone, so
# those two are run only on the program as linked (as a build under nostrip
# leaves it); the strips are run on both.
cases=(
  "strip --strip-unneeded|strip --strip-unneeded {}"
  "strip --strip-all|strip --strip-all {}"
  "llvm-strip|llvm-strip {}"
  "install -s|install -s -m 0755 {} {}.installed;mv {}.installed {}"
  "dh_strip|objcopy --only-keep-debug --compress-debug-sections {} {}.debug;strip --remove-section=.comment --remove-section=.note {};objcopy --add-gnu-debuglink {}.debug {}"
  "dh_dwz, then dh_strip|dwz {};strip --remove-section=.comment --remove-section=.note {}"
)
skipped=
for program in "$build/launcher/sonavell-linked" "$build/sonavell"; do
  as=$(basename "$program")
  for c in "${cases[@]}"; do
    name=${c%%|*} commands=${c#*|}
    copy=$work/sonavell
    rm -f "$copy" "$copy".*
    cp "$program" "$copy"
    kind=$(file -b "$copy")
    if [[ $name == dh_* && $kind != *"not stripped"* ]]; then continue; fi
    # dwz 0.15 cannot read clang 14's DWARF 5 at all, payload or not: the
    # case cannot judge such a build.
    if [[ $name == *dwz* ]] && ! dwz -o "$work/dwz-probe" "$copy" >"$work/tool.log" 2>&1 \
        && grep -q 'Unknown debugging section' "$work/tool.log"; then
      echo "$as, $name: skipped, dwz cannot read this build's debug information"
      skipped=yes
      continue
    fi
    IFS=';' read -ra steps <<<"$commands"
    for step in "${steps[@]}"; do
      read -ra argv <<<"${step//\{\}/$copy}"
      "${argv[@]}" >"$work/tool.log" 2>&1 || fail "$as, $name: ${argv[*]} failed: $(cat "$work/tool.log")"
      # A tool that warns has met something it did not expect in the file.
      [ ! -s "$work/tool.log" ] || fail "$as, $name: ${argv[0]} warned: $(cat "$work/tool.log")"
    done
    starts_runtime "$copy" "$work"
    echo "$as, $name: the program still starts its runtime"
  done
done
# A case that could not judge makes the check a skip, as CTest shows,
# after the others have run.
if [ -n "$skipped" ]; then exit 77; fi
