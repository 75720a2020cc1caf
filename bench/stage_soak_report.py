#!/usr/bin/env python3
"""The arithmetic of bench/stage_soak.sh.

  stage_soak_report.py ages TIMES SAMPLES...
      the age of every frame the sampler read, from the first second after
      it first read one in each SAMPLES file (one latch each); exits 1 when
      any was older than the limit
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stage_pipeline_report import percentile, read_repaints, read_samples  # noqa: E402

AGE_LIMIT_MS = 100.0
SETTLE_NS = 1_000_000_000

def ages(times, sample_files):
    sent = read_repaints(times)
    every, too_old, latches, unread = [], 0, 0, 0
    worst = []
    for path in sample_files:
        samples, _ = read_samples(path)
        readable = [(t, code) for t, code in samples if code >= 0 and code in sent]
        if not readable:
            unread += 1
            continue
        latches += 1
        start = readable[0][0] + SETTLE_NS
        latch_ages = [(t - sent[code]) / 1e6 for t, code in readable if t >= start]
        if latch_ages:
            worst.append(max(latch_ages))
        every.extend(latch_ages)
        too_old += sum(1 for age in latch_ages if age > AGE_LIMIT_MS)
    if not every:
        print("  frame age: nothing read")
        return 1
    print(f"  frame age over {latches} latches ({len(every)} reads from the first second on): "
          f"p50 {percentile(every, 0.5):.1f} ms, p95 {percentile(every, 0.95):.1f} ms, max {max(every):.1f} ms; "
          f"{too_old} reads older than {AGE_LIMIT_MS:.0f} ms; worst latch's max {max(worst):.1f} ms, "
          f"median latch's max {percentile(worst, 0.5):.1f} ms"
          + (f"; {unread} latches never read" if unread else ""))
    return 1 if too_old or unread else 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "ages":
        return ages(argv[1], argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
