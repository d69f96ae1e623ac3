#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzes the launcher's payload parsing and unpacking for a bounded time.
#   tools/fuzz-launcher.sh [seconds]      default 60
#   tools/fuzz-launcher.sh --build        only builds the fuzzer (./test does
#                                         that while other suites run)
# A clang build with libFuzzer, AddressSanitizer (with leak checks) and
# UndefinedBehaviorSanitizer in build-fuzz/, started from a seed corpus that
# the packer makes. Fails on any crash, leak or undefined behaviour; the input
# that caused it is kept in build-fuzz/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
dir=build-fuzz
jobs=$(nproc)

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSONAVELL_SANITIZE=address -DSONAVELL_TESTS=ON -DSONAVELL_WERROR=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$dir" -j "$jobs" --target launcher_fuzz sonavell-pack
[ "$seconds" = --build ] && exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/launcher-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
mkdir -p "$corpus" "$work/files" "$dir/fuzz-artifacts"

printf '\177ELF not really a library' > "$work/files/runtime"
printf 'a note beside the runtime\n' > "$work/files/notes"
: > "$work/files/empty"
pack="$dir/launcher/sonavell-pack"
f=$work/files
"$pack" --folder-number 0x1A2B --key 5AC3197E --payload-only "$corpus/by-number" \
  krnln.fnr="$f/runtime" notes.txt="$f/notes"
"$pack" --folder-name rt --key 00000000 --payload-only "$corpus/by-name" \
  krnln.fne="$f/notes" KRNLN.FNR="$f/runtime"
"$pack" --folder-number 0 --key FFFFFFFF --payload-only "$corpus/empty-files" \
  empty="$f/empty" krnln.fnr="$f/empty"
# A small program with a payload section, for the section finder.
"$pack" --folder-number 0x1A2B --key 5AC3197E --section-only "$work/files/section" \
  krnln.fnr="$f/runtime"
objcopy --add-section .sonavell.payload="$work/files/section" /bin/true "$corpus/program-with-section"

# Inputs found along the way go to the scratch copy, not to the source tree.
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$dir/tests/launcher/launcher_fuzz" -max_total_time="$seconds" -timeout=10 \
  -artifact_prefix="$dir/fuzz-artifacts/" -print_final_stats=1 "$corpus"
