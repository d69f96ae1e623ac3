#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The test services, private to one folder DIR, so several runs can exist side
# by side and none touches the user's own desktop:
#
#   eval "$(tools/services.sh start DIR)"            a private X display (Xvfb) and a
#                                                    private PulseAudio with a null sink
#                                                    "test_sink" whose monitor is a
#                                                    capture device; prints the exports
#   eval "$(tools/services.sh start DIR pipewire)"   the same display, and the sound
#                                                    stack most desktops run instead:
#                                                    PipeWire, WirePlumber and
#                                                    pipewire-pulse on a private
#                                                    session bus, with the same sink
#   eval "$(tools/services.sh start DIR accessibility)"  the display and PulseAudio, and
#                                                    a private session bus with the
#                                                    accessibility bus (AT-SPI) that
#                                                    screen readers read programs through
#   eval "$(tools/services.sh start DIR weston)"     a private headless Wayland
#                                                    compositor (Weston)
#   tools/services.sh stop DIR                       stop what DIR's start began, by PID
#   tools/services.sh restart DIR [pulseaudio|pipewire]
#                                                    the sound server of DIR's start
#                                                    (pulseaudio, or pipewire-pulse) again
#                                                    on the same socket with the same sink,
#                                                    after a test killed it
#   tools/services.sh run STACK COMMAND...           COMMAND on services of its own
#                                                    (pulseaudio, pipewire, accessibility
#                                                    or weston),
#                                                    stopped and removed after it
set -euo pipefail

if [ "${1:-}" = run ]; then
  [ $# -ge 3 ] || { echo "usage: $0 run pulseaudio|pipewire|accessibility|weston COMMAND..." >&2; exit 2; }
  self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
  stack=$2; shift 2
  own=$(mktemp -d "${TMPDIR:-/tmp}/sonavell-$stack.XXXXXX")
  trap '"$self" stop "$own"; rm -rf "$own"' EXIT
  exports=$("$self" start "$own" "$stack")
  eval "$exports"
  set +e
  "$@"
  exit $?
fi

cmd=${1:-}; dir=${2:-}; stack=${3:-pulseaudio}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start DIR [pulseaudio|pipewire|accessibility|weston] | stop DIR | restart DIR [pulseaudio|pipewire]" >&2; exit 2; }

# Whether a process runs, a zombie not counted. A service ended here is
# nobody's child (setsid in a shell that has exited), so it stays a zombie
# until PID 1 reaps it, which some machines' init does only every second or
# two; kill -0 answers for a zombie too, and waiting on it cost about two
# seconds a service, eleven to stop PipeWire's five.
running() {
  local stat
  read -r stat 2>/dev/null < "/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Whether any process of a group runs, zombies not counted.
group_running() {
  ps -eo pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

stop_pid() {
  local f=$1
  [ -f "$f" ] || return 0
  local pid; pid=$(cat "$f")
  if running "$pid"; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do running "$pid" || break; sleep 0.05; done
    if running "$pid"; then kill -9 "$pid" 2>/dev/null || true; fi
  fi
  rm -f "$f"
}

# The process group a setsid service leads, by the leader's PID: what it
# started goes with it.
stop_group() {
  local f=$1
  [ -f "$f" ] || return 0
  local pid; pid=$(cat "$f")
  kill -- "-$pid" 2>/dev/null || true
  for _ in $(seq 100); do group_running "$pid" || break; sleep 0.05; done
  if group_running "$pid"; then kill -9 -- "-$pid" 2>/dev/null || true; fi
  rm -f "$f"
}

# Waits up to thirty seconds for a command to succeed: on a busy two-core
# machine a service has taken more than five to come up.
await() {
  for _ in $(seq 600); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  "$@" >/dev/null 2>&1
}

start_display() {
  # Xvfb picks a free display number and writes it to a pipe.
  exec 3> >(cat > "$dir/display")
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! > "$dir/xvfb.pid"
  exec 3>&-
  await test -s "$dir/display"
  [ -s "$dir/display" ] || { echo "Xvfb did not start; see $dir/xvfb.log" >&2; exit 1; }
  display=":$(tr -d '\n' < "$dir/display")"
}

# The sink every suite records from, its monitor the default capture device.
# An idle null sink stalls the first seconds of a capture; one low-latency
# client keeps it running.
add_test_sink() {
  if [ "$stack" = pipewire ]; then
    pactl load-module module-null-sink sink_name=test_sink rate=48000 channels=2 \
      sink_properties=device.description=TestSink >/dev/null
    await pactl get-source-volume test_sink.monitor \
      || { echo "the test sink did not appear; see $dir/pipewire-pulse.log" >&2; exit 1; }
  fi
  # PipeWire's session manager keeps the defaults, and until it is up the
  # server answers "Not supported".
  await pactl set-default-sink test_sink \
    || { echo "the test sink could not be made the default; see $dir/*.log" >&2; exit 1; }
  await pactl set-default-source test_sink.monitor \
    || { echo "the test sink's monitor could not be made the default; see $dir/*.log" >&2; exit 1; }
  setsid pacat --latency-msec=20 --device=test_sink </dev/zero >/dev/null 2>&1 &
  echo $! > "$dir/keepalive.pid"
}

# No PID file: a server the test killed stays a zombie until PID 1 reaps it,
# and the new one would take that PID file's zombie for a daemon still
# running and refuse to start. The folder is this run's own, and this
# script alone starts a server in it.
start_pulseaudio() {
  setsid pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit --disable-shm=yes \
    --log-target=file:"$dir/pa.log" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/run/native" \
    --load="module-null-sink sink_name=test_sink rate=48000 channels=2 sink_properties=device.description=TestSink" \
    --load="module-always-sink" \
    </dev/null >"$dir/pa.out" 2>&1 &
  echo $! > "$dir/pulse.pid"
  await pactl info || { echo "PulseAudio did not start; see $dir/pa.log" >&2; exit 1; }
}

# PipeWire reads no configuration of the user's (XDG_CONFIG_HOME is private)
# and finds its session bus and sockets under DIR only.
start_session_bus() {
  setsid dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" \
    </dev/null >"$dir/dbus.log" 2>&1 &
  echo $! > "$dir/dbus.pid"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
  await test -S "$dir/bus" || { echo "dbus-daemon did not start; see $dir/dbus.log" >&2; exit 1; }
}

# The accessibility bus screen readers read programs through (AT-SPI), on
# the private session bus. The launcher's own bus and the registry it
# activates stay in the launcher's process group, which stop ends.
start_accessibility_bus() {
  start_session_bus
  setsid /usr/libexec/at-spi-bus-launcher --launch-immediately \
    </dev/null >"$dir/atspi.log" 2>&1 &
  echo $! > "$dir/atspi.pid"
  await dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    || { echo "the accessibility bus did not start; see $dir/atspi.log" >&2; exit 1; }
}

start_pipewire() {
  export XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_STATE_HOME=$dir/state
  start_session_bus
  local part
  for part in pipewire wireplumber pipewire-pulse; do
    setsid "$part" </dev/null >"$dir/$part.log" 2>&1 &
    echo $! > "$dir/$part.pid"
    [ "$part" = pipewire ] && { await test -S "$XDG_RUNTIME_DIR/pipewire-0" \
      || { echo "PipeWire did not start; see $dir/pipewire.log" >&2; exit 1; }; }
  done
  await pactl info || { echo "pipewire-pulse did not answer; see $dir/pipewire-pulse.log" >&2; exit 1; }
}

start_weston() {
  setsid weston --backend=headless-backend.so --socket=wayland-test --idle-time=0 --no-config \
    </dev/null >"$dir/weston.log" 2>&1 &
  echo $! > "$dir/weston.pid"
  await test -S "$XDG_RUNTIME_DIR/wayland-test" || { echo "Weston did not start; see $dir/weston.log" >&2; exit 1; }
}

case "$cmd" in
start)
  mkdir -p "$dir"/{home,xdg,run,state,config,data}
  dir=$(cd "$dir" && pwd)
  chmod 700 "$dir/xdg" "$dir/run"
  export HOME=$dir/home XDG_RUNTIME_DIR=$dir/xdg
  case "$stack" in
  pulseaudio|pipewire|accessibility)
    start_display
    export PULSE_RUNTIME_PATH=$dir/run PULSE_STATE_PATH=$dir/state PULSE_COOKIE=$dir/cookie \
           PULSE_SERVER=unix:$dir/run/native
    if [ "$stack" = pipewire ]; then start_pipewire; else start_pulseaudio; fi
    add_test_sink
    [ "$stack" = accessibility ] && start_accessibility_bus
    cat <<OUT
export DISPLAY=$display
export HOME=$HOME XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR PULSE_RUNTIME_PATH=$PULSE_RUNTIME_PATH
export PULSE_STATE_PATH=$PULSE_STATE_PATH PULSE_COOKIE=$PULSE_COOKIE PULSE_SERVER=$PULSE_SERVER
export SONAVELL_SERVICES=$dir
OUT
    if [ "$stack" = pipewire ]; then
      echo "export DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS SONAVELL_SOUND_STACK=pipewire"
    fi
    if [ "$stack" = accessibility ]; then
      echo "export DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
    fi
    ;;
  weston)
    start_weston
    # Only the compositor: a program started here must not find an X display instead.
    cat <<OUT
export HOME=$HOME XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-test
export SONAVELL_SERVICES=$dir
unset DISPLAY
OUT
    ;;
  *) echo "unknown services: $stack (pulseaudio, pipewire, accessibility or weston)" >&2; exit 2 ;;
  esac
  ;;
restart)
  dir=$(cd "$dir" && pwd)
  export HOME=$dir/home XDG_RUNTIME_DIR=$dir/xdg
  export PULSE_RUNTIME_PATH=$dir/run PULSE_STATE_PATH=$dir/state PULSE_COOKIE=$dir/cookie \
         PULSE_SERVER=unix:$dir/run/native
  stop_pid "$dir/keepalive.pid"
  case "$stack" in
  pulseaudio) stop_pid "$dir/pulse.pid"; start_pulseaudio ;;
  pipewire)
    export XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_STATE_HOME=$dir/state
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
    stop_pid "$dir/pipewire-pulse.pid"
    setsid pipewire-pulse </dev/null >>"$dir/pipewire-pulse.log" 2>&1 &
    echo $! > "$dir/pipewire-pulse.pid"
    await pactl info || { echo "pipewire-pulse did not answer; see $dir/pipewire-pulse.log" >&2; exit 1; }
    ;;
  *) echo "only a sound server restarts: $stack" >&2; exit 2 ;;
  esac
  add_test_sink
  ;;
stop)
  stop_group "$dir/atspi.pid"
  for part in keepalive pipewire-pulse wireplumber pipewire dbus pulse weston xvfb; do
    stop_pid "$dir/$part.pid"
  done
  ;;
*) echo "usage: $0 start DIR [pulseaudio|pipewire|accessibility|weston] | stop DIR" >&2; exit 2 ;;
esac
