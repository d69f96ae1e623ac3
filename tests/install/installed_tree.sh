# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks shared by the staged-install and package tests: what an installed
# tree under ROOT must hold for a desktop to list, show and start Sonavell.
# Sourced; the caller sets EXPECTED (the list of files), BUILT (the build's
# sonavell) and VERSION (the project version).

fail() { echo "FAIL: $*" >&2; exit 1; }

# Exactly the expected files: a missing one breaks the menu entry or the
# icon, an unexpected one is something the package would carry by mistake.
check_file_list() {  # root
  local actual
  actual=$(cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  diff -u <(LC_ALL=C sort "$EXPECTED") <(echo "$actual") >&2 \
    || fail "the installed files differ from the expected list (- expected, + installed)"
}

# The executable is the build's file byte for byte: an install step that
# stripped it or rewrote its RPATH would cut off or move the payload.
check_program() {  # root
  local program=$1/usr/bin/sonavell
  [ -x "$program" ] || fail "$program is not executable"
  cmp -s "$BUILT" "$program" || fail "the installed sonavell differs from the built one"
}

check_metadata() {  # root
  local share=$1/usr/share
  local desktop=$share/applications/org.sonavell.Sonavell.desktop
  local metainfo=$share/metainfo/org.sonavell.Sonavell.metainfo.xml
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
  appstreamcli validate --no-net "$metainfo" >&2 || fail "appstreamcli rejects the AppStream file"
  # The whole tree too: the desktop entry the AppStream file launches must be there.
  appstreamcli validate-tree --no-net "$1" >&2 || fail "appstreamcli rejects the installed tree"

  grep -qx 'Exec=sonavell' "$desktop" || fail "the desktop entry does not start sonavell"
  local icon
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named $icon"
  grep -q '<launchable type="desktop-id">org.sonavell.Sonavell.desktop</launchable>' "$metainfo" \
    || fail "the AppStream file does not name the desktop entry"
  grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "the AppStream release is not $VERSION"
  local man
  man=$(zcat "$share/man/man1/sonavell.1.gz") || fail "the man page is not gzip data"
  grep -q "\"Sonavell $VERSION\"" <<<"$man" || fail "the man page does not carry $VERSION"

  # The licence and the changelog, where Debian looks for them: a
  # machine-readable copyright file naming the project's licence, the
  # changelog's latest entry for this very version.
  local doc=$share/doc/sonavell
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" \
    || fail "the copyright file is not in the machine-readable format"
  grep -qx 'License: GPL-3+' "$doc/copyright" || fail "the copyright file does not name GPL-3+"
  grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" \
    || fail "the AppStream file does not name the project's licence"
  local entry
  entry=$(zcat "$doc/changelog.gz" | head -n1) || fail "the changelog is not gzip data"
  [[ $entry == "sonavell ($VERSION) "* ]] || fail "the changelog's latest entry is not $VERSION: $entry"

  # Each PNG is rendered at the size its folder promises.
  local png size
  for png in "$share"/icons/hicolor/*x*/apps/"$icon".png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    file "$png" | grep -q "PNG image data, ${size%x*} x ${size#*x}," \
      || fail "$png is not a ${size} PNG: $(file -b "$png")"
  done
}

# The program unpacks and loads its runtime, which starts Qt: offscreen,
# without a sound server, so nothing is shared with other tests. Judged by
# what the process maps, not by a time limit: the loop ends when Qt's
# platform plugin is loaded or the program ends. Sets and clears $pid, so
# the caller's clean-up can end a program left running.
starts_runtime() {  # program scratch-folder
  local tmp=$2/start-tmp status
  rm -rf "$tmp"; mkdir -p "$tmp"
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen TMPDIR="$tmp" \
      PULSE_SERVER="unix:$2/no-server" SDL_AUDIODRIVER=dummy \
      "$1" 2>"$2/stderr" &
  pid=$!
  until grep -q 'libqoffscreen' "/proc/$pid/maps" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" && status=0 || status=$?; pid=
      fail "$1 ended (status $status) before it started Qt: $(cat "$2/stderr")"; }
    sleep 0.1
  done
  grep -q "$tmp/sonavell/krnln.fnr" "/proc/$pid/maps" || fail "$1 did not load the runtime from its payload"
  kill -TERM "$pid"; wait "$pid" || true; pid=
}
