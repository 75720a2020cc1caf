#!/usr/bin/env bash
# Load on the control socket of the real application: Vistrel on a private
# Xvfb with openbox and a session bus of its own, then
# bench/control_socket_load.py against its socket (what it sends and prints
# is described there).
#
#   bench/control_socket_load.sh BUILD_DIR [REQUESTS] [CLIENTS] [IDLE]
#
# BUILD_DIR must hold src/app/vistrel (a Release build for meaningful
# figures; a sanitizer build works too, with more memory); it builds nothing.
# Exits as the load script does: 1 when a well-formed request went unanswered.
set -euo pipefail

build=${1:?usage: control_socket_load.sh BUILD_DIR [REQUESTS] [CLIENTS] [IDLE]}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
app=$(cd "$build" && pwd)/src/app/vistrel
[[ -x $app ]] || { echo "missing $app (build it first)" >&2; exit 1; }
for tool in Xvfb openbox dbus-daemon python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [[ -n ${bus_pid:-} ]] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Nothing the run saves may reach the real home.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER

exec {dfd}<> <(:)
Xvfb -displayfd "$dfd" -screen 0 1280x800x24 -nolisten tcp -br >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 -u "$dfd" number || { echo "Xvfb did not start" >&2; exit 1; }
exec {dfd}>&-
export DISPLAY=:$number
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
bus=$(dbus-daemon --session --fork --address="unix:dir=$work" --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
bus_pid=${bus##*$'\n'}

socket=$XDG_RUNTIME_DIR/control.sock
log=$work/vistrel.log
# The sanitizers' leak check would report at exit what the run never frees
# on purpose (the process-wide server); the figures are read while it runs.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} VISTREL_SOCKET=$socket "$app" >"$log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
for ((i = 0; i < 400; i++)); do
    grep -q '^\[Vistrel\] Control socket listening' "$log" 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || { echo "Vistrel ended at launch:" >&2; cat "$log" >&2; exit 1; }
    sleep 0.1
done
status=0
python3 "$here/control_socket_load.py" "$socket" "$app_pid" "${2:-10000}" "${3:-32}" "${4:-500}" || status=$?
kill -0 "$app_pid" 2>/dev/null || { echo "Vistrel died under the load:" >&2; tail -n 20 "$log" >&2; exit 1; }
exit "$status"
