#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian source package as a distribution's builder does: in a
# clean minimal Debian 12 root (debootstrap --variant=minbase, from the
# machine's own Debian mirror), with only the build dependencies that
# debian/control names installed by apt, then `dpkg-buildpackage -us -uc`;
# runs the autopkgtest there; and checks the source and binary packages
# with lintian --pedantic.
# Needs root (debootstrap, chroot); costs a few minutes and a download of
# the build dependencies, so it is a tool, not one of ./test's suites.
#   tools/debian-root-build.sh [--options "nostrip noopt"] [ROOT]
# ROOT (default: a new folder under /var/tmp) is made when it holds no
# system yet and kept for the next run; the packages land in ROOT/build/.
set -euo pipefail
cd "$(dirname "$0")/.."
options=
if [ "${1:-}" = --options ]; then options=$2; shift 2; fi
root=${1:-$(mktemp -d /var/tmp/sonavell-root.XXXXXX)}
[ "$(id -u)" -eq 0 ] || { echo "debootstrap and chroot need root" >&2; exit 1; }

mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list)
if [ ! -x "$root/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
    || { tail -n 20 "$root.debootstrap.log" >&2; exit 1; }
fi

# The source package of the tree as it is (tracked and new files, not the
# ignored build folders), made by dpkg-source outside the root.
version=$(dpkg-parsechangelog -S Version)
work=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-source.XXXXXX")
mounted=
cleanup() {
  [ -z "$mounted" ] || umount "$root/proc"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/sonavell-$version"
git ls-files -z --cached --others --exclude-standard \
  | while IFS= read -r -d '' f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done \
  | tar --null -T - -c | tar -x -C "$work/sonavell-$version"
(cd "$work" && dpkg-source -b "sonavell-$version" >/dev/null)
rm -rf "$root/build"
mkdir -p "$root/build"
cp "$work"/sonavell_"$version".* "$root/build/"

mount -t proc proc "$root/proc"; mounted=yes
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  build-essential dpkg-dev >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq "/build/sonavell_$version.dsc" >/dev/null
in_root sh -c "cd /build && dpkg-source -x sonavell_$version.dsc >/dev/null \
  && cd sonavell-$version && DEB_BUILD_OPTIONS='parallel=6 $options' dpkg-buildpackage -us -uc" \
  >"$root/build/build.log" 2>&1 || { tail -n 40 "$root/build/build.log" >&2; exit 1; }

arch=$(dpkg --print-architecture)
deb=$root/build/sonavell_${version}_${arch}.deb
echo "built in a clean Debian 12 root: $deb"

# The options asked for are honoured: nostrip packs the program and the
# runtime in its payload as linked, noopt compiles them at -O0.
fail() { echo "FAIL: $*" >&2; exit 1; }
tree=$root/build/sonavell-$version/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
rm -rf "$work/installed"; dpkg-deb -x "$deb" "$work/installed"
program=$work/installed/usr/bin/sonavell
if [[ " $options " == *" nostrip "* ]]; then
  file "$program" | grep -q 'not stripped' || fail "nostrip, yet the program is stripped"
  cmp -s "$tree/launcher/krnln.fnr" "$tree/platform/qt/libsonavell_runtime.so" \
    || fail "nostrip, yet the runtime was stripped before it was packed"
  echo "nostrip: the program and its runtime are packed as linked"
fi
if [[ " $options " == *" noopt "* ]]; then
  for elf in "$tree/launcher/sonavell-linked" "$tree/platform/qt/libsonavell_runtime.so"; do
    producer=$(readelf --debug-dump=info "$elf" 2>/dev/null | grep -m1 DW_AT_producer || true)
    grep -q -- ' -O0 ' <<<"$producer" || fail "noopt, yet $(basename "$elf") was built: $producer"
  done
  echo "noopt: the program and its runtime are built at -O0"
fi

# The autopkgtest, in the same root: the package installed with its test
# dependencies, the program recording on a display and sound server of its
# own.
autopkgtest "$deb" "$root/build/sonavell-$version/" -o "$work/autopkgtest" \
  -- chroot "$root" >"$root/build/autopkgtest.log" 2>&1 \
  || { tail -n 30 "$root/build/autopkgtest.log" >&2; fail "the autopkgtest failed"; }
grep -qE '^records +PASS' "$root/build/autopkgtest.log" || fail "the autopkgtest did not pass"

# lintian judges the package as the archive would take it; under nostrip
# or noopt it can only report (unstripped, not fortified at -O0).
status=0
# The .changes names them all: the source, the package and its symbols'.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic \
  "$root/build/sonavell_${version}_$arch.changes" || status=$?
if [ -n "$options" ]; then exit 0; fi
[ "$status" -eq 0 ] && echo "lintian --pedantic: nothing on the source, binary and dbgsym packages"
exit "$status"
