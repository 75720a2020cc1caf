#!/usr/bin/env bash
# Whole-pipeline figures of the stage: a 1280x800 window repainting at 60 Hz,
# magnified 4x onto the 1920x1080 stage for 10 s, once per drawer (gl, cpu),
# and once more over a static window. Starts its own Xvfb and openbox, builds
# nothing: give it a build directory holding vistrel-stage-demo and
# bench/stage_pipeline_client (a Release build for meaningful figures).
#
#   bench/stage_pipeline.sh BUILD_DIR [SECONDS]
#
# Latency is reported two ways: from the capture's arrival of the damage
# event (exact: each present records the change time of the frame it shows),
# and from the source's repaint, attributed as the last repaint the client
# sent before that damage arrived.
set -euo pipefail

build=${1:?usage: stage_pipeline.sh BUILD_DIR [SECONDS]}
seconds=${2:-10}
demo=$build/tools/vistrel-stage-demo/vistrel-stage-demo
client=$build/bench/stage_pipeline_client
for f in "$demo" "$client"; do
    [[ -x $f ]] || { echo "missing $f (build it first)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# An X server of our own on a free display.
exec {dfd}<> <(:)
Xvfb -displayfd "$dfd" -screen 0 1920x1080x24 -nolisten tcp -br >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
read -r -t 10 -u "$dfd" number || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$number
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_ns() { python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))'; }
hz=$(getconf CLK_TCK)

# run NAME BACKEND MODE: one stage over one source window; prints a row.
run() {
    local name=$1 backend=$2 mode=$3
    local times=$work/$name.times stats=$work/$name.stats out=$work/$name.demo
    : >"$times"; : >"$stats"
    local clientOut=$work/$name.client
    if [[ $mode == animate ]]; then
        "$client" --animate "$times" >"$clientOut" 2>&1 &
    else
        "$client" --static >"$clientOut" 2>&1 &
    fi
    local cpid=$!
    for _ in $(seq 100); do grep -q '^ready' "$clientOut" && break; sleep 0.1; done
    local window
    window=$(awk '/^ready/ {print $2}' "$clientOut")
    [[ -n $window ]] || { echo "$name: the source window did not come up" >&2; kill "$cpid"; return 1; }

    VISTREL_STAGE_BACKEND=$backend VISTREL_STAGE_STATS=$stats \
        "$demo" --window-id "$window" --zoom 4 --seconds $((seconds + 5)) >"$out" 2>&1 &
    local dpid=$!
    for _ in $(seq 150); do grep -q 'stage live\|did not\|lacks\|cannot' "$out" && break; sleep 0.1; done
    if ! grep -q 'stage live' "$out"; then
        echo "$name: the stage did not come up:" >&2; cat "$out" >&2
        kill "$dpid" "$cpid" 2>/dev/null || true; return 1
    fi
    sleep 1  # past the first frame and the panel's mapping
    local t0 d0 x0 t1 d1 x1
    if ! kill -0 "$dpid" 2>/dev/null; then echo "$name: the stage ended early:" >&2; cat "$out" >&2; kill "$cpid"; return 1; fi
    t0=$(now_ns); d0=$(ticks "$dpid"); x0=$(ticks "$xvfb")
    sleep "$seconds"
    if ! kill -0 "$dpid" 2>/dev/null; then echo "$name: the stage ended during the run:" >&2; cat "$out" >&2; kill "$cpid"; return 1; fi
    t1=$(now_ns); d1=$(ticks "$dpid"); x1=$(ticks "$xvfb")
    kill "$dpid" 2>/dev/null || true; wait "$dpid" 2>/dev/null || true
    kill "$cpid" 2>/dev/null || true; wait "$cpid" 2>/dev/null || true

    local scale
    scale=$(sed -n 's/.*at scale \([0-9.]*\).*/\1/p' "$out" | head -1)
    python3 - "$name" "$stats" "$times" "$t0" "$t1" "$d0" "$d1" "$x0" "$x1" "$hz" "$scale" <<'PY'
import bisect, sys
name, stats, times = sys.argv[1:4]
t0, t1, d0, d1, x0, x1, hz = (int(v) for v in sys.argv[4:11])
scale = sys.argv[11]
span = (t1 - t0) / 1e9
presents = [tuple(map(int, l.split())) for l in open(stats) if l.strip()]
presents = [p for p in presents if t0 <= p[0] <= t1]
repaints = sorted(int(l) for l in open(times) if l.strip())
def pct(values, q):
    if not values: return float('nan')
    values = sorted(values)
    return values[min(len(values) - 1, int(round(q * (len(values) - 1))))]
from_damage = [(p - c) / 1e6 for p, c in presents if c > 0]
from_repaint = []
for p, c in presents:
    i = bisect.bisect_right(repaints, c) - 1
    if c > 0 and i >= 0: from_repaint.append((p - repaints[i]) / 1e6)
cpu = lambda a, b: (b - a) / hz / span * 100
print(f"{name:<12} {scale:>6} {len(presents) / span:7.1f} "
      f"{pct(from_damage, .5):8.1f} {pct(from_damage, .95):8.1f} "
      f"{pct(from_repaint, .5):8.1f} {pct(from_repaint, .95):8.1f} "
      f"{cpu(d0, d1):8.1f} {cpu(x0, x1):8.1f}")
PY
}

echo "stage pipeline: 1280x800 source -> 1920x1080 stage, --zoom 4, ${seconds} s per run"
echo "load: $(uptime)"
"$client" --calibrate
printf '%-12s %6s %7s %8s %8s %8s %8s %8s %8s\n' run scale fps \
    dmg-p50 dmg-p95 rep-p50 rep-p95 stage% xvfb%
printf '%-12s %6s %7s %8s %8s %8s %8s %8s %8s\n' "" "" "" ms ms ms ms cpu cpu
for backend in gl cpu; do
    run "$backend-60hz" "$backend" animate
    run "$backend-static" "$backend" static
done
echo "load: $(uptime)"
