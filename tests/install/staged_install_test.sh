#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` into a staging folder, as a packager does: the tree it
# makes, both metadata files through the real validators, and the staged
# program started by the desktop entry's command on the test display.
#   staged_install_test.sh CMAKE BUILD-DIR VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmake=$1 build=$2 VERSION=$3
EXPECTED=$here/expected_files.txt BUILT=$build/sonavell
. "$here/installed_tree.sh"
[ -n "${DISPLAY:-}" ] || fail "no X display: run through ./test, which starts one"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-staged.XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# With --strip, as many packagers install: it must leave the payload on.
DESTDIR=$work/root "$cmake" --install "$build" --prefix /usr --strip >/dev/null
check_file_list "$work/root"
check_program "$work/root"
check_metadata "$work/root"

# Started the way a menu starts it: the entry's Exec line, found on PATH, from
# another folder. Its own temporary folder keeps the unpacked runtime apart
# from other runs on this machine.
desktop=$work/root/usr/share/applications/org.sonavell.Sonavell.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
mkdir -p "$work/tmp" "$work/elsewhere"
(cd "$work/elsewhere" && PATH=$work/root/usr/bin:$PATH TMPDIR=$work/tmp QT_QPA_PLATFORM=xcb \
   exec $exec_line 2>"$work/stderr") &
pid=$!

# The window is judged by its owner's process, not by a time limit: the loop
# ends when the window shows or the program ends.
window=
while [ -z "$window" ]; do
  kill -0 "$pid" 2>/dev/null || fail "sonavell ended before its window showed: $(cat "$work/stderr")"
  window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Sonavell$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] || sleep 0.1
done

# The runtime ran from the staged file's own payload.
[ -d "$work/tmp/sonavell" ] || fail "the staged program did not unpack its runtime into TMPDIR"

# A desktop matches the window to its entry (taskbar icon, the running
# program's name) through WM_CLASS and the entry's StartupWMClass.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
xprop -id "$window" WM_CLASS | grep -q "\"$wm_class\"" \
  || fail "WM_CLASS is $(xprop -id "$window" WM_CLASS), the entry expects $wm_class"

kill -TERM "$pid"
wait "$pid" || true
pid=
echo "staged install: files, metadata and start-up as installed are right"
