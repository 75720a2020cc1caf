# The throwaway desktop of a bench script, sourced by it:
#
#   source bench/bench_session.sh
#   bench_session_start 1920x1080     # Xvfb, openbox, a session bus; sets DISPLAY, work
#   bench_vistrel_start APP [NAME=value...]   # sets app_pid, socket, log
#
# Everything runs with a home, configuration and runtime folder of the run's
# own under $work, so nothing the run saves reaches the real home, and is
# stopped (last started first) when the script exits. Further processes the
# script starts go into the pids array to be stopped the same way.

work=$(mktemp -d)
pids=()
bench_session_cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [[ -n ${bus_pid:-} ]] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap bench_session_cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/vistrel" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER

bench_session_start() {  # WIDTHxHEIGHT
    local dfd number bus
    exec {dfd}<> <(:)
    Xvfb -displayfd "$dfd" -screen 0 "${1}x24" -nolisten tcp -br >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    read -r -t 10 -u "$dfd" number || { echo "Xvfb did not start" >&2; exit 1; }
    exec {dfd}>&-
    export DISPLAY=:$number
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    bus=$(dbus-daemon --session --fork --address="unix:dir=$work" --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
    bus_pid=${bus##*$'\n'}
}

bench_vistrel_start() {  # APP [NAME=value...]: once its control socket listens
    local app=$1 i
    shift
    socket=$XDG_RUNTIME_DIR/control.sock
    log=$work/vistrel.log
    env VISTREL_SOCKET="$socket" "$@" "$app" >"$log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    for ((i = 0; i < 400; i++)); do
        grep -q '^\[Vistrel\] Control socket listening' "$log" 2>/dev/null && return 0
        kill -0 "$app_pid" 2>/dev/null || { echo "Vistrel ended at launch:" >&2; cat "$log" >&2; exit 1; }
        sleep 0.1
    done
    echo "Vistrel did not finish its launch:" >&2
    tail -n 5 "$log" >&2
    exit 1
}
