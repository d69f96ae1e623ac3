#!/usr/bin/env bash
# The test services: a private X display (Xvfb) and a private PulseAudio server
# with a null sink "test_sink" whose monitor is a capture device.
#
#   eval "$(tools/services.sh start DIR)"   start both, print the exports to use
#   tools/services.sh stop DIR              stop what DIR's start began, by PID
#
# Everything lives under DIR, so several runs can exist side by side.
set -euo pipefail

cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

stop_pid() {
  local f=$1
  [ -f "$f" ] || return 0
  local pid; pid=$(cat "$f")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$f"
}

case "$cmd" in
start)
  mkdir -p "$dir"/{home,xdg,run,state}
  dir=$(cd "$dir" && pwd)
  chmod 700 "$dir/xdg" "$dir/run"

  # X display: Xvfb picks a free display number and writes it to a pipe.
  exec 3> >(cat > "$dir/display")
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! > "$dir/xvfb.pid"
  exec 3>&-
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
  [ -s "$dir/display" ] || { echo "Xvfb did not start; see $dir/xvfb.log" >&2; exit 1; }
  display=":$(tr -d '\n' < "$dir/display")"

  export HOME=$dir/home XDG_RUNTIME_DIR=$dir/xdg PULSE_RUNTIME_PATH=$dir/run \
         PULSE_STATE_PATH=$dir/state PULSE_COOKIE=$dir/cookie PULSE_SERVER=unix:$dir/run/native
  setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --disable-shm=yes \
    --log-target=file:"$dir/pa.log" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/run/native" \
    --load="module-null-sink sink_name=test_sink rate=48000 channels=2 sink_properties=device.description=TestSink" \
    --load="module-always-sink" \
    </dev/null >"$dir/pa.out" 2>&1 &
  echo $! > "$dir/pulse.pid"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start; see $dir/pa.log" >&2; exit 1; }
  pactl set-default-sink test_sink
  pactl set-default-source test_sink.monitor
  # An idle null sink stalls the first seconds of a capture; one low-latency
  # client keeps it running.
  setsid pacat --latency-msec=20 --device=test_sink </dev/zero >/dev/null 2>&1 &
  echo $! > "$dir/keepalive.pid"

  cat <<OUT
export DISPLAY=$display
export HOME=$HOME XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR PULSE_RUNTIME_PATH=$PULSE_RUNTIME_PATH
export PULSE_STATE_PATH=$PULSE_STATE_PATH PULSE_COOKIE=$PULSE_COOKIE PULSE_SERVER=$PULSE_SERVER
export SONAVELL_SERVICES=$dir
OUT
  ;;
stop)
  stop_pid "$dir/keepalive.pid"
  stop_pid "$dir/pulse.pid"
  stop_pid "$dir/xvfb.pid"
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
