#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the whole-program figures, each beside its baseline in the same run,
# then runs every benchmark program. Uses a private X display and sound server.
#   tools/measure-performance.sh [RESULTS-DIR]     (default: a new temporary folder)
#   SONAVELL_PERF_PARTS="cpu monitor"  runs only those parts (default: all four)
#
#   cpu      whole-process CPU of sonavell recording 48000 Hz float with the bar
#            spectrum for a minute, beside parecord recording the same source
#            for the same minute; a tone plays into the sink throughout; and
#            per thread of each, CPU and wake-ups a second (threads.txt)
#   monitor  the same recording alone (the baseline), then with the live
#            monitor ticked: on a second sink made the default (as a
#            microphone is heard on speakers), and playing into the sink
#            recorded, once on the output of our own on the sound server and
#            once on SDL's (SONAVELL_OUTPUT=sdl); whole-process CPU of each,
#            and per thread CPU and wake-ups a second (threads-monitor-*.txt)
#   memory   peak resident memory of sonavell over a 10-minute take at 48000 Hz
#            float (fed at full speed through SDL's disk driver), beside the take
#   benches  bench/app (launch to window shown, the hour-long soak), bench/audio
#            (but bench_audio_monitor_load, which busies every core for 25 minutes),
#            bench/spectrum, bench/recorder, bench/launcher
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SONAVELL_BUILD:-build}
results=${1:-$(mktemp -d "${TMPDIR:-/tmp}/sonavell-perf.XXXXXX")}
mkdir -p "$results"
parts=" ${SONAVELL_PERF_PARTS:-cpu monitor memory benches} "
want() { [[ $parts == *" $1 "* ]]; }

tools/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONAVELL_TESTS=ON -DSONAVELL_BENCH=ON >/dev/null
cmake --build "$build"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-perf-work.XXXXXX")
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  tools/services.sh stop "$work/services"
  rm -rf "$work"
}
trap cleanup EXIT
eval "$(tools/services.sh start "$work/services")"
mkdir -p "$work/home/Desktop" "$work/tmp"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # user + system CPU of a process, in clock ticks
hz=$(getconf CLK_TCK)
# One line per thread of a process: id, name, CPU ticks, times it slept and was woken.
thread_counts() {
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" \
      "$(sed 's/.*) //' "$t/stat" | awk '{print $12 + $13}')" \
      "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")"
  done | sort
}
# CPU and wake-ups a second of each thread between two thread_counts, over $3 s.
thread_rates() {
  join "$1" "$2" | awk -v s="$3" -v hz="$hz" \
    '{ printf "%-8s %-16s %5.2f %% of a core, %6.1f wake-ups/s\n", $1, $2, 100 * ($6 - $3) / hz / s, ($7 - $4) / s }'
}

# Starts sonavell on the display with the environment given; sets $app and $window.
launch() {
  env QT_QPA_PLATFORM=xcb HOME="$work/home" TMPDIR="$work/tmp" "$@" "$build/sonavell" \
    >"$work/sonavell.out" 2>&1 &
  app=$!
  started+=("$app")
  window=
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name '^Sonavell$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { echo "sonavell showed no window" >&2; cat "$work/sonavell.out" >&2; exit 1; }
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
pick() { click "$1" "$2"; sleep 0.3; xdotool type "$3"; xdotool key Return; sleep 0.2; }  # open a list, type the entry's start
quit_app() { kill "$app"; wait "$app" 2>/dev/null || true; }

# --- CPU over a minute, beside parecord ---------------------------------------
seconds=60
if want cpu; then
sox -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth $((seconds + 10)) sine 1000 vol 0.5 \
  | pacat --latency-msec=20 --device=test_sink --rate=48000 --channels=2 --format=s16le &
tone=$!
started+=("$tone")
launch
pick 316 164 Monitor      # the null sink's monitor
pick 220 212 48000
pick 476 212 32
click 480 253             # bar spectrum
click 104 295             # record
parecord --device=test_sink.monitor --rate=48000 --channels=2 --format=float32le "$work/parecord.wav" &
rec=$!
started+=("$rec")
sleep 2                   # both settled
a0=$(ticks "$app"); r0=$(ticks "$rec"); t0=$(date +%s.%N)
thread_counts "$app" >"$work/app0"; thread_counts "$rec" >"$work/rec0"
sleep $seconds
a1=$(ticks "$app"); r1=$(ticks "$rec"); t1=$(date +%s.%N)
thread_counts "$app" >"$work/app1"; thread_counts "$rec" >"$work/rec1"
{
  echo "sonavell:"; thread_rates "$work/app0" "$work/app1" "$seconds"
  echo "parecord:"; thread_rates "$work/rec0" "$work/rec1" "$seconds"
} | tee "$results/threads.txt"
click 104 295             # stop
kill "$rec"; wait "$rec" 2>/dev/null || true
quit_app
kill "$tone" 2>/dev/null || true
cpu() { awk -v d="$1" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f", 100 * d / hz / (t1 - t0) }'; }
app_cpu=$(cpu $((a1 - a0))); rec_cpu=$(cpu $((r1 - r0)))
fi

# --- the live monitor's cost, on each output ------------------------------------
# The same recording as above, without parecord, with the monitor box ticked
# (not where $unticked is set: the baseline); its output plays into the same
# sink, or where $speakers is set into a second sink made the default. Sets $monitor_cpu and $monitor_thread (the CPU and
# wake-ups of the thread that plays the monitor).
monitor_run() {  # label [environment...]
  local label=$1; shift
  sox -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth $((seconds + 10)) sine 1000 vol 0.5 \
    | pacat --latency-msec=20 --device=test_sink --rate=48000 --channels=2 --format=s16le &
  tone=$!
  started+=("$tone")
  launch "$@"
  pick 316 164 Monitor      # the null sink's monitor, while it is the only one
  local module=
  if [ -n "${speakers:-}" ]; then  # the output opens on the default sink once the monitor plays
    module=$(pactl load-module module-null-sink sink_name=speakers rate=48000 \
      sink_properties=device.description=Speakers)
    pactl set-default-sink speakers
    # The server moves the streams on the old default along; the tone (and
    # the services' own client) go back to the sink recorded.
    for input in $(pactl list short sink-inputs | cut -f1); do
      pactl move-sink-input "$input" test_sink
    done
  fi
  pick 220 212 48000
  pick 476 212 32
  click 480 253             # bar spectrum
  [ -n "${unticked:-}" ] || click 158 252   # 实时回放录音: the live monitor
  click 104 295             # record
  sleep 2
  local m0 m1 s0 s1
  m0=$(ticks "$app"); s0=$(date +%s.%N); thread_counts "$app" >"$work/mon0"
  sleep $seconds
  m1=$(ticks "$app"); s1=$(date +%s.%N); thread_counts "$app" >"$work/mon1"
  thread_rates "$work/mon0" "$work/mon1" "$seconds" >"$results/threads-monitor-$label.txt"
  click 104 295
  quit_app
  kill "$tone" 2>/dev/null || true
  if [ -n "$module" ]; then pactl unload-module "$module"; fi
  monitor_cpu=$(awk -v d=$((m1 - m0)) -v hz="$hz" -v t0="$s0" -v t1="$s1" 'BEGIN { printf "%.2f", 100 * d / hz / (t1 - t0) }')
  # The thread that plays the monitor: ours is the server connection's
  # sonavell-pulse, which reads the capture too; SDL's is SDLAudioP<n>
  # (none without the monitor: the output is open only while a stream plays).
  monitor_thread=$( (grep -E ' (SDLAudioP[0-9]+) ' "$results/threads-monitor-$label.txt" || grep -E ' sonavell-pulse ' "$results/threads-monitor-$label.txt" || true) \
    | head -1 | awk '{ printf "%s%% of a core, %s wake-ups/s", $3, $8 }')
}
if want monitor; then
  unticked=1 monitor_run plain; plain_cpu=$monitor_cpu
  monitor_run own; own_cpu=$monitor_cpu; own_thread=$monitor_thread
  monitor_run sdl SONAVELL_OUTPUT=sdl; sdl_cpu=$monitor_cpu; sdl_thread=$monitor_thread
  speakers=1 monitor_run elsewhere; elsewhere_cpu=$monitor_cpu; elsewhere_thread=$monitor_thread
fi
diff_cpu() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }

# --- peak memory over a 10-minute take ------------------------------------------
take_seconds=600
if want memory; then
fifo=$work/frames
mkfifo "$fifo"
launch SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN="$fifo" SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0
pick 220 212 48000
pick 476 212 32
click 480 253
click 104 295             # record: the driver opens the pipe and waits for its writer
exec 7>"$fifo"
sox -n -t raw -r 48000 -c 2 -b 32 -e floating-point - synth $take_seconds sine 1000 vol 0.5 >&7
sleep 1                   # the pipe drains into the take
click 104 295             # stop; the driver's last read returns once the pipe closes
sleep 0.3
exec 7>&-
sleep 1
peak_kib=$(awk '/^VmHWM/ {print $2}' "/proc/$app/status")
quit_app
fi
take_bytes=$((take_seconds * 48000 * 8 + 44))
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# --- the benchmark programs -------------------------------------------------------
run_bench() {  # name program
  echo "== $1" | tee -a "$results/benchmarks.txt"
  "$2" --benchmark_format=console 2>/dev/null | tee -a "$results/benchmarks.txt"
}
want benches && for b in "$build"/bench/app/bench_app_window_shown "$build"/bench/app/bench_app_soak \
         "$build"/bench/audio/bench_* "$build"/bench/spectrum/bench_* "$build"/bench/recorder/bench_* \
         "$build"/bench/launcher/bench_launcher_start; do
  # The monitor under load busies every core for about 25 minutes on each
  # server: run on its own (docs/performance.md says how).
  [ "$(basename "$b")" = bench_audio_monitor_load ] && continue
  [ -x "$b" ] && [ -f "$b" ] && run_bench "$(basename "$b")" "$b"
done

{
  echo "| figure | Sonavell | baseline | target |"
  echo "|---|---|---|---|"
  if want cpu; then
    echo "| CPU, recording 48000 Hz float with the bar spectrum, ${seconds} s | ${app_cpu}% of one core | parecord, same source and minute: ${rec_cpu}% | under 3% |"
  fi
  if want monitor; then
    echo "| CPU the live monitor adds to the recording above (without parecord: ${plain_cpu}%), whole process, heard on a second sink | $(diff_cpu "$elsewhere_cpu" "$plain_cpu")% of one core | | at most 1% |"
    echo "| the same, playing into the sink recorded (the echo is recorded too) | $(diff_cpu "$own_cpu" "$plain_cpu")% of one core | with SDL's output: $(diff_cpu "$sdl_cpu" "$plain_cpu")% | |"
    echo "| the thread that plays the live monitor (ours also reads the capture) | ${own_thread}; heard on a second sink: ${elsewhere_thread} | SDL's output thread: ${sdl_thread} | |"
  fi
  if want memory; then
    echo "| peak resident memory, ${take_seconds} s take at 48000 Hz float | $(mib $((peak_kib * 1024))) MiB | the take: $(mib $take_bytes) MiB | under take + 64 MiB |"
  fi
} | tee "$results/summary.md"
echo "Results in $results"
