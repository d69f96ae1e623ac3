#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The cost of watching a take: two builds of sonavell recording the same
# tone with the spectrum on, at the same time on one private PipeWire and X
# display, so that both meet the same load on a shared machine; parecord
# records the same source beside them. Per round, and as medians over the
# rounds: each process's CPU, its window thread's CPU and how often that
# thread woke.
#
#   bench/spectrum/watch_cost.sh BASELINE [CANDIDATE] [ROUNDS] [SECONDS]
#
# BASELINE and CANDIDATE are sonavell executables (CANDIDATE defaults to
# build/sonavell; copy the baseline's aside before rebuilding). ROUNDS
# (default 5) of SECONDS (default 60) each; which build starts first
# alternates. SONAVELL_WATCH_RATE (default: the list's own, 22050),
# SONAVELL_WATCH_FORMAT (8, 16 or 32; default the list's own, 16) and
# SONAVELL_WATCH_STYLE (bars or waveform, default bars) pick the settings.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -ge 1 ] || { sed -n 3,18p "$0" | sed 's/^# \{0,1\}//'; exit 2; }
builds=("$(realpath "$1")" "$(realpath "${2:-build/sonavell}")")
rounds=${3:-5} seconds=${4:-60}
rate=${SONAVELL_WATCH_RATE:-} format=${SONAVELL_WATCH_FORMAT:-} style=${SONAVELL_WATCH_STYLE:-bars}
for b in "${builds[@]}"; do [ -x "$b" ] || { echo "not an executable: $b" >&2; exit 2; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-watch.XXXXXX")
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  tools/services.sh stop "$work/services"
  [ -n "${SONAVELL_WATCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
[ -z "${SONAVELL_WATCH_KEEP:-}" ] || echo "working in $work" >&2
eval "$(tools/services.sh start "$work/services" pipewire)"
mkdir -p "$work/home/Desktop" "$work/tmp"

# CPU time of a process (all its threads) and of one thread, in ns; the
# thread's voluntary switches, one per time it slept and was woken.
process_ns() { local sum=0 t; for t in /proc/"$1"/task/*/schedstat; do sum=$((sum + $(cut -d' ' -f1 "$t"))); done; echo "$sum"; }
thread_ns() { cut -d' ' -f1 "/proc/$1/task/$1/schedstat"; }
thread_wakes() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$1/status"; }

# Starts a build; its window is moved to x = $2 so that two never overlap.
# Sets $app and $window.
launch() {
  env QT_QPA_PLATFORM=xcb HOME="$work/home" TMPDIR="$work/tmp/$2" "$1" >>"$work/sonavell.out" 2>&1 &
  app=$!
  started+=("$app")
  window=
  for _ in $(seq 200); do
    # The new window: the one not shown before it started.
    window=$(xdotool search --onlyvisible --name '^Sonavell$' 2>/dev/null | grep -vxF -e 0 "${windows[@]/#/-e}" | head -1) &&
      [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { echo "$1 showed no window" >&2; cat "$work/sonavell.out" >&2; exit 1; }
  xdotool windowmove "$window" "$2" 0
  sleep 0.2
}
click() { xdotool mousemove --window "$window" "$1" "$2" sleep 0.1 click 1; }
pick() { click "$1" "$2"; sleep 0.3; xdotool type "$3"; xdotool key Return; sleep 0.2; }
record() {  # the null sink's monitor, the settings asked for, the style, record
  pick 316 164 Monitor
  [ -z "$rate" ] || pick 220 212 "$rate"
  [ -z "$format" ] || pick 476 212 "$format"
  if [ "$style" = bars ]; then click 480 253; fi
  click 104 295
}

sox -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth $((rounds * (seconds + 30))) sine 1000 vol 0.5 |
  pacat --latency-msec=20 --device=test_sink --rate=48000 --channels=2 --format=s16le &
started+=("$!")

results=$work/rounds
for r in $(seq "$rounds"); do
  order=(0 1)
  [ $((r % 2)) -eq 0 ] && order=(1 0)
  pids=() windows=()
  for i in "${order[@]}"; do
    mkdir -p "$work/tmp/$((i * 640))"
    launch "${builds[$i]}" $((i * 640))
    record
    pids[i]=$app windows[i]=$window
  done
  parecord --device=test_sink.monitor --rate=48000 --channels=2 --format=float32le /dev/null &
  rec=$!
  started+=("$rec")
  sleep 2  # all settled
  for i in 0 1; do
    p0[i]=$(process_ns "${pids[i]}") w0[i]=$(thread_ns "${pids[i]}") v0[i]=$(thread_wakes "${pids[i]}")
  done
  q0=$(process_ns "$rec") t0=$(date +%s%N)
  sleep "$seconds"
  for i in 0 1; do
    p1[i]=$(process_ns "${pids[i]}") w1[i]=$(thread_ns "${pids[i]}") v1[i]=$(thread_wakes "${pids[i]}")
  done
  q1=$(process_ns "$rec") t1=$(date +%s%N)
  for i in 0 1; do
    awk -v r="$r" -v i="$i" -v p=$((p1[i] - p0[i])) -v w=$((w1[i] - w0[i])) -v v=$((v1[i] - v0[i])) \
        -v q=$((q1 - q0)) -v d=$((t1 - t0)) \
      'BEGIN { printf "%d %d %.4f %.4f %.1f %.4f\n", r, i, 100 * p / d, 100 * w / d, v * 1e9 / d, 100 * q / d }' \
      >>"$results"
  done
  kill "$rec"; wait "$rec" 2>/dev/null || true
  for i in 0 1; do
    window=${windows[i]}
    click 104 295  # stop
    kill "${pids[i]}"; wait "${pids[i]}" 2>/dev/null || true
  done
  awk -v r="$r" '$1 == r { printf "round %d %-9s process %.3f %%  window thread %.3f %%, %.1f wake-ups/s  (parecord %.3f %%)\n", $1, ($2 == 0 ? "baseline" : "candidate"), $3, $4, $5, $6 }' "$results"
done

median() {  # column build
  awk -v c="$1" -v b="$2" '$2 == b { print $c }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "medians of $rounds rounds of ${seconds} s (rate ${rate:-default}, format ${format:-default}, $style):"
for i in 0 1; do
  printf '%-9s %s: process %s %% of a core, window thread %s %%, %s wake-ups/s\n' \
    "$([ $i -eq 0 ] && echo baseline || echo candidate)" "${builds[i]}" \
    "$(median 3 $i)" "$(median 4 $i)" "$(median 5 $i)"
done
echo "parecord, same minutes: $(median 6 0) % of a core"
