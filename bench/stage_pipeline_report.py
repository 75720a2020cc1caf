#!/usr/bin/env python3
"""The arithmetic of bench/stage_pipeline.sh: clock and CPU readings, one
run's figures from the files its processes wrote, and the final table.

  stage_pipeline_report.py snapshot PID...
      prints "<CLOCK_MONOTONIC ns> <ticks>..." with, for each PID, the user
      and system clock ticks of that process and all its descendants
  stage_pipeline_report.py run OUT.json key=value...
      works out one run's figures (see measure_run) and writes them as JSON
  stage_pipeline_report.py table RESULTS_DIR ROW...
      prints the table, one row per ROW (a name whose NAME.animate.json and
      NAME.idle.json are in RESULTS_DIR), then each row's notes
"""
import json
import os
import sys
import time


def process_table():
    """Every process's parent and user+system ticks, from /proc."""
    parents, ticks = {}, {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                text = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces.
        fields = text[text.rindex(')') + 2:].split()
        pid = int(entry)
        parents[pid] = int(fields[1])
        ticks[pid] = int(fields[11]) + int(fields[12])
    return parents, ticks


def tree_ticks(root, parents, ticks):
    children = {}
    for pid, parent in parents.items():
        children.setdefault(parent, []).append(pid)
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        total += ticks.get(pid, 0)
        todo.extend(children.get(pid, []))
    return total


def snapshot(pids):
    parents, ticks = process_table()
    now = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    print(now, *(tree_ticks(int(p), parents, ticks) for p in pids))


def percentile(values, q):
    if not values:
        return None
    values = sorted(values)
    return values[min(len(values) - 1, int(round(q * (len(values) - 1))))]


def read_repaints(path):
    """Frame number -> the time its repaint was sent (ns)."""
    sent = {}
    if path and os.path.exists(path):
        for line in open(path):
            parts = line.split()
            if len(parts) >= 2:
                sent[int(parts[0])] = int(parts[1])
    return sent


def read_samples(path):
    samples, damage = [], []
    if path and os.path.exists(path):
        for line in open(path):
            parts = line.split()
            if parts and parts[0] == 'S':
                samples.append((int(parts[1]), int(parts[2])))
            elif parts and parts[0] == 'D':
                damage.append(int(parts[1]))
    return samples, damage


def updates(damage, t0, t1):
    """DAMAGE reports within a millisecond of each other are one update of
    the screen (a picture drawn in a few rectangles)."""
    count, last = 0, None
    for t in sorted(damage):
        if t0 <= t <= t1 and (last is None or t - last > 1_000_000):
            count += 1
        last = t
    return count


def measure_run(a):
    """One run's figures from key=value arguments: t0, t1 (the window, ns),
    x0, x1 and mag0, mag1 (ticks of Xvfb and of the magnifier at its ends),
    hz (ticks per second), and the files times (the source's repaints),
    samples (the sampler's) and stats (Vistrel's present log). A run that
    failed has only error, and label and note."""
    if a.get('error'):
        return {key: a[key] for key in ('error', 'label', 'note') if a.get(key)}
    t0, t1 = int(a['t0']), int(a['t1'])
    span = (t1 - t0) / 1e9
    hz = int(a['hz'])
    result = {'span': span,
              'mag_cpu': (int(a['mag1']) - int(a['mag0'])) / hz / span * 100 if a.get('mag0') else None,
              'x_cpu': (int(a['x1']) - int(a['x0'])) / hz / span * 100}
    samples, damage = read_samples(a.get('samples'))
    sent = read_repaints(a.get('times'))
    inside = [(t, code) for t, code in samples if t0 <= t <= t1]
    result['samples'] = len(inside)
    result['unreadable'] = sum(1 for _, code in inside if code < 0)
    result['updates_per_s'] = updates(damage, t0, t1) / span
    # The source's runs are far shorter than 2^18 repaints, so the code a
    # sample reads is the frame number itself.
    # A frame counts where it is first seen: one already on screen at t0
    # belongs to the time before, and has no latency here.
    earlier = {code for t, code in samples if t < t0 and code >= 0}
    first_seen, ages = {}, []
    for t, code in inside:
        if code < 0 or code not in sent:
            continue
        if code not in earlier:
            first_seen.setdefault(code, t)
        ages.append((t - sent[code]) / 1e6)
    latencies = [(t - sent[code]) / 1e6 for code, t in first_seen.items()]
    repainted = sum(1 for t in sent.values() if t0 <= t <= t1)
    result['fps'] = len(first_seen) / span
    result['lat_p50'] = percentile(latencies, 0.5)
    result['lat_p95'] = percentile(latencies, 0.95)
    result['age'] = sum(ages) / len(ages) if ages else None
    result['shown'] = len(first_seen) / repainted if repainted else None
    stats = a.get('stats')
    if stats and os.path.exists(stats):
        presents = [tuple(map(int, l.split())) for l in open(stats) if l.strip()]
        presents = [p for p in presents if t0 <= p[0] <= t1]
        from_damage = [(p - c) / 1e6 for p, c in presents if c > 0]
        result['internal'] = {'presents_per_s': len(presents) / span,
                              'damage_p50': percentile(from_damage, 0.5),
                              'damage_p95': percentile(from_damage, 0.95)}
    for key in ('note', 'located', 'label'):
        if a.get(key):
            result[key] = a[key]
    return result


def fmt(value, width, digits=1):
    return f'{value:{width}.{digits}f}' if isinstance(value, (int, float)) else f'{"-":>{width}}'


def view_text(located):
    """'located X Y SCALE view WxH+X+Y' -> 'S.Sx WxH'."""
    parts = (located or '').split()
    if len(parts) < 6:
        return '-'
    return f'{float(parts[3]):.2f}x {parts[5].split("+")[0]}'


def table(folder, rows):
    def load(name, mode):
        path = os.path.join(folder, f'{name}.{mode}.json')
        return json.load(open(path)) if os.path.exists(path) else {'error': 'not run'}

    header = (f'{"magnifier":<22} {"fps":>5} {"lat50":>6} {"lat95":>6} {"age":>6} {"shown":>5} {"cpu%":>6} '
              f'{"X%":>5} {"upd/s":>6} | {"idle":>5} {"cpu%":>5} {"X%":>5} | {"seen as":<15}')
    units = (f'{"":<22} {"":>5} {"ms":>6} {"ms":>6} {"ms":>6} {"%":>5} {"":>6} {"":>5} {"":>6} | '
             f'{"upd/s":>5} {"":>5} {"":>5} |')
    print(header)
    print(units)
    notes = []
    for name in rows:
        a, i = load(name, 'animate'), load(name, 'idle')
        label = a.get('label') or i.get('label') or name
        if 'fps' not in a:
            print(f'{label:<22} {a.get("error", "no figures")}')
        else:
            shown = a.get('shown')
            line = (f'{label:<22} {fmt(a.get("fps"), 5)} {fmt(a.get("lat_p50"), 6)} {fmt(a.get("lat_p95"), 6)} '
                    f'{fmt(a.get("age"), 6)} {fmt(shown * 100 if shown is not None else None, 5, 0)} '
                    f'{fmt(a.get("mag_cpu"), 6)} {fmt(a.get("x_cpu"), 5)} {fmt(a.get("updates_per_s"), 6)} | ')
            line += f'{fmt(i.get("updates_per_s"), 5)} {fmt(i.get("mag_cpu"), 5)} {fmt(i.get("x_cpu"), 5)} | '
            print(line + view_text(a.get('located')))
        if i.get('error') and i['error'] != 'not run':
            notes.append(f'{label}: still source: {i["error"]}')
        if a.get('note'):
            notes.append(f'{label}: {a["note"]}')
        internal = a.get('internal')
        if internal:
            idle = i.get('internal', {}).get('presents_per_s')
            notes.append(f'{label}: its own present log: {internal["presents_per_s"]:.1f} presents/s (still source: '
                         f'{fmt(idle, 0)}), damage to present p50 {fmt(internal["damage_p50"], 0)} ms, '
                         f'p95 {fmt(internal["damage_p95"], 0)} ms')
        if a.get('unreadable'):
            notes.append(f'{label}: {a["unreadable"]} of {a["samples"]} reads showed no whole frame number '
                         f'(a picture drawn in parts, read between them)')
    if notes:
        print()
        for note in notes:
            print(f'  - {note}')


def main(argv):
    if len(argv) >= 2 and argv[1] == 'snapshot':
        snapshot(argv[2:])
    elif len(argv) >= 3 and argv[1] == 'run':
        pairs = dict(arg.split('=', 1) for arg in argv[3:])
        with open(argv[2], 'w') as f:
            json.dump(measure_run(pairs), f)
    elif len(argv) >= 3 and argv[1] == 'table':
        table(argv[2], argv[3:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
