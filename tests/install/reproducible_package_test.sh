#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Release package as a distribution builds it: two clean Release builds
# of the source, in different folders and under different umasks, must give
# the same .deb byte for byte, every file in it stamped with the last
# commit's time. The package
# passes lintian with the hardening it checks, the launcher and the runtime
# packed into it are stripped and hardened (lintian sees only the
# launcher), and the hardened program starts its runtime.
#   reproducible_package_test.sh SOURCE-DIR CMAKE CPACK VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$1 cmake=$2 cpack=$3 version=$4
. "$here/installed_tree.sh"
. "$here/package.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-repro.XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

release_package() {  # name umask: builds into $work/name, prints the package's path
  local build=$work/$1/build
  umask "$2"
  "$cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$work/$1.log" 2>&1 \
    && "$cmake" --build "$build" >>"$work/$1.log" 2>&1 \
    || { tail -n 30 "$work/$1.log" >&2; fail "the Release build $1 failed"; }
  make_package "$cpack" "$build" "$work/$1/out" "$version"
}
# The second as a user whose files are group-writable by default.
one=$(release_package one 0022)
two=$(release_package two 0002)

# On a difference, what differs: the archive's members, the files' modes,
# owners and times, the control files, the files' bytes.
if ! cmp -s "$one" "$two"; then
  for n in 1 2; do
    deb=$one; [ $n = 1 ] || deb=$two
    mkdir -p "$work/x$n"
    ar tv "$deb" >"$work/x$n.members"
    dpkg-deb -c "$deb" >"$work/x$n.files"
    tar -tvzf <(dpkg-deb --ctrl-tarfile "$deb" | gzip) >"$work/x$n.control" 2>/dev/null || true
    dpkg-deb -R "$deb" "$work/x$n/tree"
  done
  for part in members files control; do diff -u "$work/x1.$part" "$work/x2.$part" >&2 || true; done
  diff -r --brief "$work/x1/tree" "$work/x2/tree" >&2 || true
  fail "two clean Release builds made different packages"
fi

dpkg-deb -x "$one" "$work/root"
# The time a package build was given, or else the last commit's.
expected=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)}
if [ -n "$expected" ]; then
  stamp=$(stat -c %Y "$work/root/usr/bin/sonavell")
  [ "$stamp" = "$expected" ] || fail "the package's files are stamped $stamp, not $expected (the last commit's time)"
fi

run_lintian "$one"
if grep -q 'hardening-' <<<"$lintian_tags"; then fail "lintian finds the program not hardened"; fi

# What went into the payload, as it was packed: stripped, with immediate
# binding, read-only relocations, stack protector and fortified calls.
# Each tool's whole output is read first: grep -q leaving a pipe early
# would fail the pipeline.
check_hardened() {  # elf
  local kind dynamic segments symbols
  kind=$(file -b "$1") dynamic=$(readelf -d "$1") segments=$(readelf -lW "$1")
  symbols=$(readelf --dyn-syms -W "$1")
  grep -q ', stripped' <<<"$kind" || fail "$1 is not stripped: $kind"
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "$1 is not linked with immediate binding"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$1 has no read-only relocations"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$1 has no stack protector"
  grep -q '_chk@' <<<"$symbols" || fail "$1 calls no fortified function"
}
check_hardened "$work/one/build/launcher/krnln.fnr"
check_hardened "$work/root/usr/bin/sonavell"
header=$(readelf -h "$work/root/usr/bin/sonavell")
grep -q 'DYN (Position-Independent Executable' <<<"$header" || fail "the program is not position-independent"

# The hardened program as packaged unpacks and loads its runtime, which
# starts Qt: offscreen, without a sound server, so nothing here is shared
# with other tests. Judged by what the process maps, not by a time limit:
# the loop ends when Qt's platform plugin is loaded or the program ends.
mkdir -p "$work/tmp"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen TMPDIR="$work/tmp" \
    PULSE_SERVER="unix:$work/no-server" SDL_AUDIODRIVER=dummy \
    "$work/root/usr/bin/sonavell" 2>"$work/stderr" &
pid=$!
until grep -q 'libqoffscreen' "/proc/$pid/maps" 2>/dev/null; do
  kill -0 "$pid" 2>/dev/null || { wait "$pid" && status=0 || status=$?
    fail "the Release program ended (status $status) before it started Qt: $(cat "$work/stderr")"; }
  sleep 0.1
done
grep -q "$work/tmp/sonavell/krnln.fnr" "/proc/$pid/maps" || fail "the runtime was not loaded from the payload"
kill -TERM "$pid"; wait "$pid" || true; pid=
echo "reproducible: $(basename "$one"), $(stat -c %s "$one") bytes, the same from two clean Release builds"
