#!/usr/bin/env bash
# Whole-pipeline figures of Vistrel's optical stage beside the magnifiers
# Debian packages (xzoom, magnus, kmag), all measured the same way: a
# 1280x800 window repainting its whole area 60 times a second, its middle
# shown at 4x over a 1920x1080 picture, under a fresh Xvfb (24-bit) and
# openbox per run; then the same over a still window.
#
#   bench/stage_pipeline.sh BUILD_DIR [SECONDS]      (SECONDS per run, 10 by default)
#   PROFILE=1 bench/stage_pipeline.sh BUILD_DIR [SECONDS]
#
# BUILD_DIR must hold src/app/vistrel, tools/vistrelctl/vistrelctl and
# bench/stage_pipeline_client and _sampler (a Release build for meaningful
# figures); it builds nothing. The peers come from bench/setup-peers; one
# that is missing or does not start gets a row saying so.
#
# How every row is measured: the source window shows its repaint number in
# a row of flat squares above its middle (stage_pipeline_code.hpp) and logs
# when each repaint was sent. bench/stage_pipeline_sampler, a process of its
# own, finds the largest copy of those squares on the root window and reads
# one screen row through them over MIT-SHM 250 times a second, and hears
# DAMAGE reports for that row. From that:
#   fps       distinct repaints seen on screen per second
#   lat50/95  first sighting of a repaint minus the time it was sent
#   age       mean over all reads of (read time - send time of what it showed)
#   shown     the share of the source's repaints that ever reached the screen
#   cpu%      the magnifier's user+system time (its process and children,
#             from /proc) over the run, in % of one core; X% the same of Xvfb
#   upd/s     screen updates over the squares (DAMAGE reports less than 1 ms
#             apart are one), counting repeated pictures too
#   idle      the same over a window that does not change: updates/s, cpu%, X%
#   seen as   the scale the sampler measured, and how much of the screen
#             around the squares shows the magnified window
# The first row, the source alone, is the floor: the X server's work for the
# source and the sampler, and the sampler's own resolution (4 ms).
#
# Vistrel is the real application with a home, config, runtime folder,
# socket and session bus of its own: pointer over the window, F3, then
# vistrelctl zoom to 4x (sharpening is on above 1.35x). Rows: the CPU drawer
# in each of the three scalings (smooth, the default, pixels and edges),
# and the OpenGL one (Mesa's software rasteriser here) forced through
# VISTREL_STAGE_BACKEND. Its own present log (VISTREL_STAGE_STATS) adds a
# note with its present rate and damage-to-present latency.
#
# The peers read the root window, so a view over the part they magnify would
# magnify itself; they run on a 3280x1080 screen instead, their window
# filling 1920x1080 at the left and the source window beside it at the
# right. Each is set to its fastest refresh: xzoom -mag 4 -source on the
# window's middle, with -delay 16 and with -delay 0 (no pause between
# frames); magnus --refresh-interval=16 at 4x, following the pointer (it
# redraws only when the pointer moves, so once with the pointer still and
# once nudged by a pixel 60 times a second); kmag following the pointer at
# 1:4 and "Very High" refresh (25 frames/s, its highest), without menu,
# toolbars or drawn pointer.
#
# ROWS="source vistrel-cpu ..." runs only the rows named (source, vistrel-cpu,
# vistrel-cpu-pixels, vistrel-cpu-edges, vistrel-gl, vistrel-cpu-following, vistrel-gl-following, xzoom-16, xzoom-0,
# magnus-still, magnus-nudged, kmag). The -following rows are Vistrel with
# keyboard following switched on and the accessibility bus up, nothing typed.
# SNAPSHOTS=DIR keeps the screen of every run as the sampler saw it when it
# found the squares (or gave up), as DIR/NAME.MODE.ppm.
#
# PROFILE=1 adds a run of the Vistrel CPU row under `perf record -g` (from
# bench/setup-peers' linux-perf) and prints where its time went by library
# and symbol, and per thread. The figures move with the machine's load:
# compare rows of one run, and the memcpy line gives the machine's pace.
set -euo pipefail

build=${1:?usage: stage_pipeline.sh BUILD_DIR [SECONDS]}
seconds=${2:-10}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$build" && pwd)
app=$build/src/app/vistrel
ctl=$build/tools/vistrelctl/vistrelctl
client=$build/bench/stage_pipeline_client
sampler=$build/bench/stage_pipeline_sampler
report=$here/stage_pipeline_report.py
for f in "$app" "$ctl" "$client" "$sampler"; do
    [[ -x $f ]] || { echo "missing $f (build it first)" >&2; exit 1; }
done
for tool in Xvfb openbox xdotool dbus-daemon python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (run bench/setup-peers)" >&2; exit 1; }
done

work=$(mktemp -d)
results=$work/results
mkdir -p "$results"
# Nothing a magnifier saves may reach the real home: every run gets these.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
export XDG_DATA_HOME=$work/home/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
hz=$(getconf CLK_TCK)

# The processes of the current run, stopped last first.
run_pids=()
kill_tree() {
    local pid=$1 child
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do kill_tree "$child"; done
    kill "$pid" 2>/dev/null || true
}
stop_run() {
    local i
    for ((i = ${#run_pids[@]} - 1; i >= 0; i--)); do kill_tree "${run_pids[i]}"; done
    for ((i = ${#run_pids[@]} - 1; i >= 0; i--)); do wait "${run_pids[i]}" 2>/dev/null || true; done
    [[ -n ${bus_pid:-} ]] && kill "$bus_pid" 2>/dev/null || true
    run_pids=()
    bus_pid=
}
cleanup() {
    stop_run
    rm -rf "$work"
}
trap cleanup EXIT

# openbox as it comes, except that no window gets a frame (so the peers'
# windows are exactly 1920x1080) and the peers' windows go to the top left.
openbox_rc=$work/openbox-rc.xml
python3 - "$openbox_rc" <<'PY'
import re, sys
rules = '''<applications>
  <application type="normal"><decor>no</decor></application>
  <application class="Magnus"><position force="yes"><x>0</x><y>0</y></position>
    <size><width>1920</width><height>1080</height></size></application>
  <application class="kmag"><position force="yes"><x>0</x><y>0</y></position>
    <size><width>1920</width><height>1080</height></size></application>
</applications>'''
text = open('/etc/xdg/openbox/rc.xml').read()
open(sys.argv[1], 'w').write(re.sub(r'<applications>.*</applications>', rules, text, flags=re.S))
PY

# start_session WIDTH: Xvfb, openbox and a session bus of the run's own.
start_session() {
    local dfd number
    exec {dfd}<> <(:)
    Xvfb -displayfd "$dfd" -screen 0 "${1}x1080x24" -nolisten tcp -br >"$run_dir/xvfb.log" 2>&1 &
    xvfb=$!
    run_pids+=("$xvfb")
    read -r -t 10 -u "$dfd" number || { exec {dfd}>&-; echo "Xvfb did not start" >&2; return 1; }
    exec {dfd}>&-
    export DISPLAY=:$number
    openbox --config-file "$openbox_rc" >"$run_dir/openbox.log" 2>&1 &
    run_pids+=($!)
    local bus
    bus=$(dbus-daemon --session --fork --address="unix:dir=$run_dir" --print-address=1 --print-pid=1) || return 1
    export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
    bus_pid=${bus##*$'\n'}
    sleep 1
}

wait_for_line() {  # FILE PATTERN SECONDS [PID]: true once FILE has a line matching PATTERN
    local i
    for ((i = 0; i < $3 * 10; i++)); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        [[ -n ${4:-} ]] && ! kill -0 "$4" 2>/dev/null && return 1
        sleep 0.1
    done
    return 1
}

# ---- the magnifiers: each starts one, sets mag_pid and a note, or sets
# ---- mag_error and returns 1. cx, cy: the source window's middle on screen.

vistrel_start() {  # BACKEND [following] [smooth|pixels|edges]
    local home=$run_dir/vistrel following=false scaling=smooth arg
    for arg in "${@:2}"; do
        case $arg in
            following) following=true ;;
            smooth | pixels | edges) scaling=$arg ;;
        esac
    done
    mkdir -p "$home/config/vistrel" "$home/runtime"
    chmod 700 "$home/runtime"
    # The optical stage always, no panning by the pointer, and nothing that
    # draws over the picture (border, badge, toasts, halo, rail) or speaks.
    # Following the keyboard is on for the "following" rows, with the
    # accessibility bus up and nothing typed: what it costs while idle.
    cat >"$home/config/vistrel/preferences.json" <<JSON
{"Vistrel.engineMode": "opticalStage", "Vistrel.panMode": "locked", "Vistrel.filterMode": "normal",
 "Vistrel.showStageChrome": false, "Vistrel.showToastNotifications": false, "Vistrel.spokenCues": false,
 "Vistrel.cursorHalo": false, "Vistrel.readingRail": false, "Vistrel.lowVisionProfile": false,
 "Vistrel.doubleTapCtrl": false, "Vistrel.trackFocus": $following, "Vistrel.trackCaret": $following,
 "Vistrel.scaling": "$scaling"}
JSON
    if [[ $following == true ]]; then
        /usr/libexec/at-spi-bus-launcher --launch-immediately >"$run_dir/atspi.log" 2>&1 &
        run_pids+=($!)
        sleep 0.5
    fi
    local socket=$home/runtime/control.sock log=$run_dir/magnifier.log
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime VISTREL_SOCKET=$socket \
        VISTREL_STAGE_BACKEND=$1 VISTREL_STAGE_STATS=$run_dir/stats "$app" >"$log" 2>&1 &
    mag_pid=$!
    run_pids+=("$mag_pid")
    if ! wait_for_line "$log" '^\[Vistrel\] Control socket listening' 40 "$mag_pid"; then
        mag_error="Vistrel did not finish its launch: $(tail -n 1 "$log")"
        return 1
    fi
    vistrel_status() { "$ctl" --socket "$socket" status 2>/dev/null | sed -n "s/.*\"$1\": \([^,]*\),*/\1/p"; }
    xdotool mousemove "$cx" "$cy" || true
    sleep 0.3
    xdotool key F3 || true
    local i
    for ((i = 0; i < 150; i++)); do [[ $(vistrel_status stageActive) == true ]] && break; sleep 0.1; done
    if [[ $(vistrel_status stageActive) != true ]]; then
        mag_error="F3 did not start the stage: $(grep -i 'stage' "$log" | tail -n 1)"
        return 1
    fi
    # F3 fits the window to the screen; the zoom factor multiplies that fit.
    local fitted factor scale
    fitted=$(vistrel_status extraZoom)
    factor=$(python3 -c "print(f'{4 / $fitted:.6f}')")
    "$ctl" --socket "$socket" zoom "$factor" >/dev/null || true
    sleep 0.5
    scale=$(vistrel_status extraZoom)
    local drawing
    drawing=$(sed -n 's/^\[Vistrel\] Stage drawing: //p' "$log" | tail -n 1)
    mag_note="F3 fitted the window at ${fitted}x, vistrelctl zoom $factor made it ${scale}x; drawing: ${drawing:-?}"
    mag_note+="; scaling $(vistrel_status scaling)"
    if [[ $following == true ]]; then
        mag_note+="; following focus $(vistrel_status trackFocus), caret $(vistrel_status trackCaret)"
    fi
    if [[ $1 == gl && $drawing != OpenGL* ]]; then
        mag_error="asked for the OpenGL drawer but got: ${drawing:-nothing logged}"
        return 1
    fi
}

xzoom_start() {  # DELAY_MS
    command -v xzoom >/dev/null || { mag_error="xzoom is not installed (bench/setup-peers)"; return 1; }
    xzoom -mag 4 -source "480x270+$((cx - 240))+$((cy - 135))" -geometry +0+0 -delay "$1" \
        >"$run_dir/magnifier.log" 2>&1 &
    mag_pid=$!
    run_pids+=("$mag_pid")
    mag_note="xzoom -mag 4 -source 480x270 on the middle -delay $1: grabs and redraws in a loop, pausing $1 ms"
    mag_note+=" between frames; nearest-neighbour, no smoothing or sharpening"
}

magnus_start() {  # still|nudged
    command -v magnus >/dev/null || { mag_error="magnus is not installed (bench/setup-peers)"; return 1; }
    # Its saved state: 4x, and a window of 1920x1080 as a share of the screen
    # (a hair over, as it truncates).
    printf '{"zoom": 4, "metrics": {"ww": %s, "wh": 1.0, "wx": 0.0, "wy": 0.0}}\n' \
        "$(python3 -c "print(1920.5 / $screen_width)")" >"$XDG_CACHE_HOME/magnus.json"
    # magnus polls on a timer, and a poll that fails ends the timer for good:
    # so does its first one when it comes before the window has a size (a
    # traceback starting in poll). Such a start is tried again.
    local attempt restarts=0 log=$run_dir/magnifier.log
    for ((attempt = 1; attempt <= 3; attempt++)); do
        # It reads the pointer when it starts: there it draws once, from
        # then on only when the pointer moves.
        xdotool mousemove "$cx" "$((cy + 300))" || true
        magnus --refresh-interval=16 >"$log" 2>&1 &
        mag_pid=$!
        run_pids+=("$mag_pid")
        # Its zoom and size come from the saved state a moment after it
        # shows; a move before then draws at the old size.
        local i size=''
        for ((i = 0; i < 200; i++)); do
            [[ $size == 1920x1080 ]] && break
            sleep 0.1
            size=$(xdotool search --onlyvisible --class Magnus getwindowgeometry --shell 2>/dev/null |
                awk -F= '$1 == "WIDTH" {w = $2} $1 == "HEIGHT" {h = $2} END {print w "x" h}') || true
        done
        sleep 1
        grep -A1 '^Traceback' "$log" | grep -q 'in poll$' || break
        kill_tree "$mag_pid"
        wait "$mag_pid" 2>/dev/null || true
        restarts=$((restarts + 1))
    done
    if ((restarts == 3)); then
        mag_error="its refresh timer died at start in 3 tries: $(grep -m1 Error "$log")"
        return 1
    fi
    xdotool mousemove "$cx" "$cy" || true
    mag_note="magnus --refresh-interval=16, 4x around the pointer (nearest-neighbour) below its header bar; "
    if [[ $1 == nudged ]]; then
        "$sampler" --nudge "$cx" "$cy" --rate 60 &
        run_pids+=($!)
        mag_note+="the pointer moved by 1 px 60 times a second (by another process, not counted)"
    else
        mag_note+="the pointer still on the window's middle: it polls, but draws only when the pointer has moved"
    fi
    ((restarts == 0)) || mag_note+="; started $((restarts + 1)) times (its timer died at the first start)"
}

kmag_start() {
    command -v kmag >/dev/null || { mag_error="kmag is not installed (bench/setup-peers)"; return 1; }
    # Follow-mouse mode at 1:4 (zoom index 6) and "Very High" refresh (index
    # 4, 25 frames/s, its highest), no drawn pointer; no menu bar, and its
    # three toolbars hidden in the saved window state (QMainWindow's, as
    # kmag saves it itself with each toolbar's "shown" byte cleared).
    local state=AAAA/wAAAAD9AAAAAAAAB4AAAAQXAAAABAAAAAQAAAAIAAAACPwAAAABAAAAAgAAAAMAAAAWAG0AYQBpAG4AVABvAG8AbABCAGEAcgAA
    state+=AAAA/////wAAAAAAAAAAAAAAFgB2AGkAZQB3AFQAbwBvAGwAQgBhAHIAAAAACP////8AAAAAAAAAAAAAAB4AcwBlAHQAdABpAG4AZwBz
    state+=AFQAbwBvAGwAQgBhAHIAAAABg/////8AAAAAAAAAAA==
    cat >"$XDG_CONFIG_HOME/kmagrc" <<RC
[General Options]
FPSIndex=4
Geometry=1920,1080
Mode=followmouse
ShowMouse=0
StaysOnTop=false
ZoomIndex=6

[MainWindow]
MenuBar=Disabled
StatusBar=Disabled
ToolBarsMovable=Disabled
State=$state
RC
    xdotool mousemove "$cx" "$cy" || true
    kmag >"$run_dir/magnifier.log" 2>&1 &
    mag_pid=$!
    run_pids+=("$mag_pid")
    mag_note="kmag follow-mouse 1:4, refresh \"Very High\" (a 40 ms timer: 25 frames/s is its ceiling),"
    mag_note+=" nearest-neighbour (Qt's default transform), no menu or toolbars, inside its scroll view's frame"
}

no_magnifier() { mag_note="the source window alone at 1x: the X server's and the sampler's share of every row"; }

# ---- one run

# measure NAME LABEL LAYOUT MODE STARTER [ARGS...]
#   LAYOUT: over (the magnifier's picture covers the source: Vistrel) or
#   beside (a 3280x1080 screen, the source right of the picture: the peers).
#   MODE: animate or idle. Writes results/NAME.MODE.json.
measure() {
    local name=$1 label=$2 layout=$3 mode=$4 starter=$5
    shift 5
    run_dir=$work/$name.$mode
    mkdir -p "$run_dir"
    local out=$results/$name.$mode.json
    local left=320 min_scale=1.5
    screen_width=1920
    if [[ $layout == beside ]]; then screen_width=3280; left=2000; fi
    cx=$((left + 640)); cy=540
    mag_pid='' mag_note='' mag_error=''
    [[ $starter == no_magnifier ]] && min_scale=0
    echo "[bench] $label ($mode)" >&2
    keep_snapshot() {
        if [[ -n ${SNAPSHOTS:-} && -s $run_dir/screen.ppm ]]; then
            mkdir -p "$SNAPSHOTS" && cp "$run_dir/screen.ppm" "$SNAPSHOTS/$name.$mode.ppm"
        fi
    }
    fail() {
        keep_snapshot
        python3 "$report" run "$out" "label=$label" "error=$1" "note=$mag_note"
        stop_run
    }
    if ! start_session "$screen_width"; then fail "the X session did not start"; return; fi
    local times=$run_dir/times client_args=(--animate "$run_dir/times")
    [[ $mode == idle ]] && client_args=(--static "$run_dir/times")
    "$client" "${client_args[@]}" --at "$left,140" >"$run_dir/client.out" 2>&1 &
    run_pids+=($!)
    if ! wait_for_line "$run_dir/client.out" '^ready' 10; then fail "the source window did not come up"; return; fi
    if ! "$starter" "$@"; then fail "${mag_error:-did not start}"; return; fi
    if [[ -n $mag_pid ]] && ! kill -0 "$mag_pid" 2>/dev/null; then
        fail "exited at once: $(tail -n 2 "$run_dir/magnifier.log" | tr '\n' ' ')"
        return
    fi
    "$sampler" --out "$run_dir/samples" --min-scale "$min_scale" --locate-seconds 20 \
        --snapshot "$run_dir/screen.ppm" >"$run_dir/sampler.out" 2>&1 &
    local sampler_pid=$!
    run_pids+=("$sampler_pid")
    if ! wait_for_line "$run_dir/sampler.out" '^located' 25 "$sampler_pid"; then
        local seen
        seen=$(sed -n 's/^not-located //p' "$run_dir/sampler.out")
        fail "never showed the window magnified (${seen:-the sampler failed: $(tail -n 1 "$run_dir/sampler.out")})"
        return
    fi
    sleep 1  # past the first frames
    local before after watched=("$xvfb")
    [[ -n $mag_pid ]] && watched+=("$mag_pid")
    read -r -a before < <(python3 "$report" snapshot "${watched[@]}")
    if [[ ${PROFILING:-} == 1 ]]; then
        perf record -g -o "$work/perf.data" -p "$mag_pid" -- sleep "$seconds" >"$run_dir/perf.log" 2>&1 || true
    else
        sleep "$seconds"
    fi
    read -r -a after < <(python3 "$report" snapshot "${watched[@]}")
    if [[ -n $mag_pid ]] && ! kill -0 "$mag_pid" 2>/dev/null; then
        fail "ended during the run: $(tail -n 2 "$run_dir/magnifier.log" | tr '\n' ' ')"
        return
    fi
    kill "$sampler_pid" 2>/dev/null || true
    wait "$sampler_pid" 2>/dev/null || true
    keep_snapshot
    local cpu=()
    [[ -n $mag_pid ]] && cpu=("mag0=${before[2]}" "mag1=${after[2]}")
    python3 "$report" run "$out" "label=$label" "t0=${before[0]}" "t1=${after[0]}" "x0=${before[1]}" \
        "x1=${after[1]}" "${cpu[@]}" "hz=$hz" "times=$times" "samples=$run_dir/samples" \
        "stats=$run_dir/stats" "located=$(grep '^located' "$run_dir/sampler.out")" "note=$mag_note"
    stop_run
}

# measure_both NAME LABEL LAYOUT STARTER [ARGS...]: the moving and the still source.
measure_both() {
    local name=$1 label=$2 layout=$3
    shift 3
    measure "$name" "$label" "$layout" animate "$@"
    measure "$name" "$label" "$layout" idle "$@"
}

echo "stage pipeline: a 1280x800 window repainting at 60 Hz, its middle at 4x on 1920x1080, ${seconds} s per run"
echo "load: $(uptime)"
"$client" --calibrate

rows=()
wanted() {  # NAME: true when ROWS is unset or names it
    [[ -z ${ROWS:-} || " $ROWS " == *" $1 "* ]] || return 1
    rows+=("$1")
}
wanted source && measure source "source alone (1x)" over animate no_magnifier
wanted vistrel-cpu && measure_both vistrel-cpu "vistrel, cpu drawer" over vistrel_start cpu
wanted vistrel-cpu-pixels && measure_both vistrel-cpu-pixels "vistrel, cpu drawer, pixels" over vistrel_start cpu pixels
wanted vistrel-cpu-edges && measure_both vistrel-cpu-edges "vistrel, cpu drawer, edges" over vistrel_start cpu edges
wanted vistrel-gl && measure_both vistrel-gl "vistrel, gl drawer" over vistrel_start gl
wanted vistrel-cpu-following &&
    measure_both vistrel-cpu-following "vistrel, cpu drawer, following on" over vistrel_start cpu following
wanted vistrel-gl-following &&
    measure_both vistrel-gl-following "vistrel, gl drawer, following on" over vistrel_start gl following
wanted xzoom-16 && measure_both xzoom-16 "xzoom -delay 16" beside xzoom_start 16
wanted xzoom-0 && measure_both xzoom-0 "xzoom -delay 0" beside xzoom_start 0
wanted magnus-still && measure_both magnus-still "magnus, still pointer" beside magnus_start still
wanted magnus-nudged && measure_both magnus-nudged "magnus, moving pointer" beside magnus_start nudged
wanted kmag && measure_both kmag "kmag" beside kmag_start

if [[ ${PROFILE:-0} == 1 ]]; then
    if command -v perf >/dev/null; then
        PROFILING=1 measure vistrel-perf "vistrel, cpu, perf" over animate vistrel_start cpu
        rows+=(vistrel-perf)
    else
        echo "PROFILE=1: perf is missing (bench/setup-peers installs linux-perf)" >&2
    fi
fi

echo
python3 "$report" table "$results" "${rows[@]}"
echo "load: $(uptime)"

if [[ -s $work/perf.data ]]; then
    # Kept beside the build for a closer look (perf report -i FILE, with call graphs).
    cp "$work/perf.data" "$build/stage_pipeline.perf.data"
    tidy() { grep -v '^#' | grep -v '^$' | sed 's/[[:space:]]*$//' | cut -c 1-150 | head -n "$1"; }
    echo
    echo "where the CPU drawer's time goes: self time over ${seconds} s of the run above"
    echo "(perf record -g, kept as $build/stage_pipeline.perf.data)"
    perf report -i "$work/perf.data" --no-children --sort dso,sym --stdio -g none --percent-limit 0.5 \
        2>/dev/null | tidy 40 || true
    echo
    echo "per thread:"
    perf report -i "$work/perf.data" --no-children --sort comm --stdio -g none 2>/dev/null | tidy 20 || true
fi
