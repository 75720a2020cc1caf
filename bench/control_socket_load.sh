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

source "$here/bench_session.sh"
bench_session_start 1280x800
# The sanitizers' leak check would report at exit what the run never frees
# on purpose (the process-wide server); the figures are read while it runs.
bench_vistrel_start "$app" "ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}"
status=0
python3 "$here/control_socket_load.py" "$socket" "$app_pid" "${2:-10000}" "${3:-32}" "${4:-500}" || status=$?
kill -0 "$app_pid" 2>/dev/null || { echo "Vistrel died under the load:" >&2; tail -n 20 "$log" >&2; exit 1; }
exit "$status"
