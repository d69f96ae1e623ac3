#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Release package as a distribution checks it: two clones of the
# committed sources, made apart in folder and with their files touched to
# different times, built under umasks 022 and 077 with different zones and
# languages, and a tree exported without .git, must give the same .deb byte
# for byte, its folders 0755 and every file stamped with the changelog's
# date (or SOURCE_DATE_EPOCH where one is given). The package passes lintian
# with the hardening it checks, the launcher and the runtime packed into it
# are stripped and hardened (lintian sees only the launcher), and the
# hardened program starts its runtime. What it builds is the source's HEAD:
# changes not yet committed are not in the clones.
#   reproducible_package_test.sh SOURCE-DIR CMAKE VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$1 cmake=$2 version=$3
. "$here/installed_tree.sh"
. "$here/package.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-repro.XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The builds share a compiler cache where there is one: it keys on what is
# compiled, so a difference in the sources' bytes still makes a difference.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$work CCACHE_NOHASHDIR=1
fi
head=$(git -C "$source" rev-parse HEAD)
clone() {  # folder: the source's HEAD, checked out anew
  git clone -q --no-hardlinks "$source" "$1"
  git -C "$1" fetch -q "$source" HEAD
  git -C "$1" checkout -q --detach "$head"
}

release_package() {  # name source umask tz lang: builds, prints the package's path
  local name=$1 src=$2 build=$work/$1/build
  (
    umask "$3"
    unset SOURCE_DATE_EPOCH
    # The zone and language reach the tools, not this shell, which would
    # warn about a language the machine has no locale for.
    local as=(env TZ="$4" LANG="$5" LC_ALL="$5")
    "${as[@]}" "$cmake" -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
      >"$work/$name.log" 2>&1 \
      && "${as[@]}" "$cmake" --build "$build" -j "${SONAVELL_JOBS:-6}" >>"$work/$name.log" 2>&1 \
      || { tail -n 30 "$work/$name.log" >&2; fail "the Release build $name failed"; }
    "${as[@]}" bash -c '. "$1/installed_tree.sh"; . "$1/package.sh"; make_package "${@:2}"' _ \
      "$here" "$cmake" "$build" "$work/$name/out" "$version"
  )
}

# Apart in folder and in time: the second clone deeper and elsewhere, its
# files a year older than the first's, so anything that stores a file's time
# or the folder it was built in differs.
clone "$work/one/sonavell"
clone "$work/two/elsewhere/deeper/src"
find "$work/two/elsewhere/deeper/src" -not -path '*/.git/*' -exec touch -h -d '2025-06-01 12:00' {} +
mkdir -p "$work/export/tree"
git -C "$work/one/sonavell" archive "$head" | tar -x -C "$work/export/tree"

one=$(release_package one "$work/one/sonavell" 0022 UTC C.UTF-8)
two=$(release_package two "$work/two/elsewhere/deeper/src" 0077 Asia/Shanghai zh_CN.UTF-8)
exported=$(release_package export "$work/export/tree" 0022 America/New_York C)

# On a difference, what differs: the archive's members, the files' modes,
# owners and times, the control files, the files' bytes.
compare() {  # deb deb what
  cmp -s "$1" "$2" && return 0
  for n in 1 2; do
    local deb=$1; [ $n = 1 ] || deb=$2
    rm -rf "$work/x$n"; mkdir -p "$work/x$n"
    ar tv "$deb" >"$work/x$n.members"
    dpkg-deb -c "$deb" >"$work/x$n.files"
    dpkg-deb --ctrl-tarfile "$deb" | tar -tv >"$work/x$n.control" 2>/dev/null || true
    dpkg-deb -R "$deb" "$work/x$n/tree"
  done
  for part in members files control; do diff -u "$work/x1.$part" "$work/x2.$part" >&2 || true; done
  diff -r --brief "$work/x1/tree" "$work/x2/tree" >&2 || true
  fail "$3 made different packages"
}
compare "$one" "$two" "two clones built under different umasks, zones and languages"
compare "$one" "$exported" "a clone and a tree exported without .git"

# Every folder 0755 and owned by root, every file stamped with the date
# Debian's own tool reads from the changelog.
folders=$(dpkg-deb -c "$one" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print }')
[ -z "$folders" ] || fail "folders in the package that are not 0755: $folders"
owners=$(dpkg-deb -c "$one" | awk '$2 != "root/root" { print }')
[ -z "$owners" ] || fail "entries in the package not owned by root: $owners"
expected=$(dpkg-parsechangelog -l "$work/one/sonavell/debian/changelog" -S Timestamp)
dpkg-deb -x "$one" "$work/root"
stamps=$(find "$work/root" -mindepth 1 -printf '%T@ %P\n' | awk -v e="$expected" '$1 + 0 != e { print }')
[ -z "$stamps" ] || fail "entries not stamped with the changelog's date $expected: $stamps"

# A SOURCE_DATE_EPOCH that is given wins over the changelog's date.
given=$((expected + 86400))
SOURCE_DATE_EPOCH=$given make_package "$cmake" "$work/one/build" "$work/given" "$version" >/dev/null
dpkg-deb -x "$work/given"/sonavell_*.deb "$work/given/root"
stamp=$(stat -c %Y "$work/given/root/usr/bin/sonavell")
[ "$stamp" = "$given" ] || fail "with SOURCE_DATE_EPOCH=$given the program is stamped $stamp"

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

# The hardened program as packaged unpacks and loads its runtime, and so
# does the same file after Debian's dh_strip would have stripped it.
starts_runtime "$work/root/usr/bin/sonavell" "$work"
cp "$work/root/usr/bin/sonavell" "$work/stripped-sonavell"
strip --strip-unneeded "$work/stripped-sonavell"
starts_runtime "$work/stripped-sonavell" "$work"
echo "reproducible: $(basename "$one"), $(stat -c %s "$one") bytes, the same from two clones and an exported tree"
