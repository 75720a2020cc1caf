#!/usr/bin/env bash
# Hours of use in minutes: the real application latched again and again on a
# repainting window for a given time, then its figures at the start and the
# end. Each cycle, driven through the control socket and XTest as a script
# or a person would:
#   - F3-style latch on the source window (vistrelctl toggle), then a few
#     seconds in which bench/stage_pipeline_sampler reads the screen: from
#     the first second after the stage showed the window, every frame read
#     must be at most 100 ms old (the time its repaint was sent to the one
#     at which it was seen);
#   - the zoom stepped in and out, every filter, every pan mode with the
#     pointer moving, then the stage ended;
#   - a box zoom dragged over the window's middle, zoomed, ended.
# Resident memory, descriptors and threads (from /proc) and the X
# resources the application holds (bench/x_resources) are read after the first cycle
# and after the last, and printed side by side; the frame ages per latch
# are summed up at the end. SOAK_REPORT_EVERY=N (50) prints the figures
# every N cycles too; SOAK_DETAILS=1 adds the threads by name and the
# descriptors by kind.
#
#   bench/stage_soak.sh BUILD_DIR [MINUTES]        (30 by default)
#
# BUILD_DIR must hold src/app/vistrel, tools/vistrelctl/vistrelctl,
# bench/stage_pipeline_client and _sampler and bench/x_resources (a Release
# build with -DVISTREL_BENCH=ON); bench/setup-peers installs xdotool.
# VISTREL_STAGE_BACKEND=gl soaks the OpenGL drawer instead of the one
# Vistrel picks. Exits 1 when Vistrel died, a latch failed, or a frame was
# too old.
set -euo pipefail

build=${1:?usage: stage_soak.sh BUILD_DIR [MINUTES]}
minutes=${2:-30}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$build" && pwd)
app=$build/src/app/vistrel
ctl=$build/tools/vistrelctl/vistrelctl
client=$build/bench/stage_pipeline_client
sampler=$build/bench/stage_pipeline_sampler
xres=$build/bench/x_resources
for f in "$app" "$ctl" "$client" "$sampler" "$xres"; do
    [[ -x $f ]] || { echo "missing $f (build it first)" >&2; exit 1; }
done
for tool in Xvfb openbox xdotool dbus-daemon python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (run bench/setup-peers)" >&2; exit 1; }
done

source "$here/bench_session.sh"
bench_session_start 1920x1080

# The source: 1280x800, repainting 60 times a second, its frame numbers in
# a row of squares above its middle. Its middle is at 960,540.
"$client" --animate "$work/times" --at 320,140 >"$work/client.out" 2>&1 &
pids+=($!)
for ((i = 0; i < 100; i++)); do grep -q '^ready' "$work/client.out" 2>/dev/null && break; sleep 0.1; done
cx=960 cy=540

# Nothing drawn over the picture (border, badge, toasts, halo) and nothing
# spoken, so the squares stay readable; the pan modes are set per cycle.
cat >"$XDG_CONFIG_HOME/vistrel/preferences.json" <<'JSON'
{"Vistrel.engineMode": "opticalStage", "Vistrel.panMode": "locked", "Vistrel.filterMode": "normal",
 "Vistrel.showStageChrome": false, "Vistrel.showToastNotifications": false, "Vistrel.spokenCues": false,
 "Vistrel.cursorHalo": false, "Vistrel.readingRail": false, "Vistrel.lowVisionProfile": false}
JSON
# SOAK_APP_ENV="NAME=value ..." starts Vistrel with those in its environment.
# shellcheck disable=SC2086
bench_vistrel_start "$app" ${SOAK_APP_ENV:-}

ask() { "$ctl" --socket "$socket" "$@" >/dev/null 2>&1 || true; }
stage_active() { "$ctl" --socket "$socket" status 2>/dev/null | grep -q '"stageActive": true'; }
wait_stage() {  # true|false, within 10 s
    local i
    for ((i = 0; i < 100; i++)); do
        if [[ $1 == true ]] && stage_active; then return 0; fi
        if [[ $1 == false ]] && ! stage_active; then return 0; fi
        sleep 0.1
    done
    return 1
}

# figures LABEL: one line of the application's resources.
figures() {
    local fds threads rss held
    fds=$(ls "/proc/$app_pid/fd" | wc -l)
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$app_pid/status")
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status")
    held=$("$xres" "$app_pid" || echo "no X-Resource answer")
    printf '  %-6s rss %7s kB  fds %4s  threads %3s  X: %s\n' "$1" "$rss" "$fds" "$threads" "$held"
    if [[ -n ${SOAK_DETAILS:-} ]]; then
        echo "    threads: $(cat /proc/$app_pid/task/*/comm | sort | uniq -c | awk '{printf "%s×%s ", $2, $1}')"
        echo "    fds: $(for fd in /proc/$app_pid/fd/*; do readlink "$fd"; done | sed 's/:\[.*//; s/[0-9]*$//' | sort | uniq -c | awk '{printf "%s×%s ", $2, $1}')"
    fi
}

# measure_latch N: reads the screen for 4 s once the stage shows the window
# magnified; the ages of the frames it saw go to the report.
measure_latch() {
    local out=$work/samples.$1
    "$sampler" --out "$out" --min-scale 1.2 --locate-seconds 10 >"$work/sampler.$1" 2>&1 &
    local sampler_pid=$!
    local i
    for ((i = 0; i < 120; i++)); do
        grep -q '^located\|^not-located' "$work/sampler.$1" 2>/dev/null && break
        sleep 0.1
    done
    sleep 4
    kill "$sampler_pid" 2>/dev/null || true
    wait "$sampler_pid" 2>/dev/null || true
    grep -q '^located' "$work/sampler.$1" || echo "latch $1: the sampler never saw the window magnified" >&2
}

cycle() {
    local n=$1
    xdotool mousemove "$cx" "$cy"
    ask toggle
    wait_stage true || { echo "cycle $n: the latch did not start the stage" >&2; return 1; }
    measure_latch "$n"
    ask zoom 3
    ask zoom 6
    ask zoom 2
    for filter in smartInvert yellowOnBlack amberNight grayscale normal; do ask filter "$filter"; sleep 0.2; done
    for pan in edgePush cursorFollow locked; do
        ask pan "$pan"
        xdotool mousemove 200 200 sleep 0.2 mousemove 1700 900 sleep 0.2 mousemove "$cx" "$cy"
    done
    ask restore
    wait_stage false || { echo "cycle $n: the stage did not end" >&2; return 1; }
    # A box zoom over the window's middle.
    ask box
    sleep 0.3
    xdotool mousemove 700 400 mousedown 1 mousemove 900 500 mousemove 1220 700 mouseup 1
    wait_stage true || { echo "cycle $n: the box zoom did not start the stage" >&2; return 1; }
    ask zoom 3
    sleep 0.5
    ask restore
    wait_stage false || { echo "cycle $n: the box zoom's stage did not end" >&2; return 1; }
}

echo "stage soak: ${minutes} min of latch, zoom, filter, pan and box-zoom cycles on a 1280x800 window repainting at 60 Hz"
echo "load: $(uptime)"
status=0
cycle 0 || status=1
figures start
started=$(date +%s)
end=$((started + minutes * 60))
n=1
while (($(date +%s) < end)); do
    kill -0 "$app_pid" 2>/dev/null || { echo "Vistrel died in cycle $n:" >&2; tail -n 20 "$log" >&2; exit 1; }
    cycle "$n" || status=1
    ((n % ${SOAK_REPORT_EVERY:-50} == 0)) && figures "#$n"
    n=$((n + 1))
done
sleep 2  # what the last stage released is given back
figures end
echo "  $n cycles in $(($(date +%s) - started)) s"
python3 "$here/stage_soak_report.py" ages "$work/times" "$work"/samples.* || status=1
grep -c '^\[Vistrel\]' "$log" | sed 's/^/  Vistrel wrote /; s/$/ lines/'
exit "$status"
