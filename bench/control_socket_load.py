#!/usr/bin/env python3
"""Load on a running Vistrel's control socket, with the figures of its process.

    control_socket_load.py SOCKET PID [REQUESTS] [CLIENTS] [IDLE]

Two runs against the real application:
  - REQUESTS requests (10000) from CLIENTS concurrent clients (32), a third
    of them malformed: cut-off JSON, 4 KB of garbage, binary, wrong types,
    and clients that connect and send nothing. Every well-formed request
    must be answered; the malformed ones get no reply.
  - IDLE connections (500) that send nothing, then one well-formed request
    from one more client: the time until its reply.
Before, between and after, the process's open descriptors, threads and
resident memory are read from /proc. Prints the figures; exits 1 when a
well-formed request went unanswered or the process died.
"""

import json
import os
import random
import socket
import sys
import threading
import time

REPLY_TIMEOUT = 15.0


def process_figures(pid):
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    threads = rss_kb = 0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("Threads:"):
                threads = int(line.split()[1])
            elif line.startswith("VmRSS:"):
                rss_kb = int(line.split()[1])
    return {"fds": fds, "threads": threads, "rss_kb": rss_kb}


def exchange(path, payload, send=True):
    """The reply's bytes (empty when closed without one)."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
        client.settimeout(REPLY_TIMEOUT)
        client.connect(path)
        if send:
            client.sendall(payload)
            client.shutdown(socket.SHUT_WR)
        chunks = []
        while True:
            try:
                chunk = client.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            chunks.append(chunk)
        return b"".join(chunks)


WELL_FORMED = [
    b'{"args":["ping"]}',
    b'{"args":["status"]}',
    b'{"args":["zoom"]}',
    b'{"args":["filter"]}',
    b'{"args":["chrome"]}',
]


def malformed(rng):
    kind = rng.randrange(5)
    if kind == 0:
        return "cut off", b'{"args":["pi', True
    if kind == 1:
        return "garbage", bytes(rng.choice(b"abcdefghij{}[]\":,") for _ in range(4096)), True
    if kind == 2:
        return "binary", bytes(rng.randrange(256) for _ in range(rng.randrange(1, 512))), True
    if kind == 3:
        return "wrong types", b'{"args":["zoom",3,{"x":null}]}', True
    return "silent", b"", False


def load(path, requests, clients):
    rng = random.Random(7)
    plan = []
    for i in range(requests):
        if i % 3 == 2:
            plan.append(malformed(rng))
        else:
            plan.append(("well-formed", rng.choice(WELL_FORMED), True))
    lock = threading.Lock()
    counts = {"answered": 0, "unanswered": 0, "malformed answered": 0, "malformed closed": 0}
    cursor = [0]
    # Silent clients stay connected until the load ends, without holding a
    # sending client: far more of them than the server holds at once.
    silent = []

    def worker():
        while True:
            with lock:
                if cursor[0] >= len(plan):
                    return
                kind, payload, send = plan[cursor[0]]
                cursor[0] += 1
            if not send:
                client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                client.connect(path)
                with lock:
                    silent.append(client)
                continue
            try:
                reply = exchange(path, payload, send)
            except OSError:
                reply = b""
            ok = False
            if reply:
                try:
                    ok = "ok" in json.loads(reply)
                except ValueError:
                    ok = False
            with lock:
                if kind == "well-formed":
                    counts["answered" if ok else "unanswered"] += 1
                else:
                    counts["malformed answered" if reply else "malformed closed"] += 1

    started = time.monotonic()
    threads = [threading.Thread(target=worker) for _ in range(clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    elapsed = time.monotonic() - started
    counts["silent closed by the server"] = sum(1 for client in silent if closed_by_peer(client))
    counts["silent"] = len(silent)
    for client in silent:
        client.close()
    return counts, elapsed


def closed_by_peer(client):
    client.setblocking(False)
    try:
        return client.recv(1) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def idle_then_one(path, idle):
    held = []
    for _ in range(idle):
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        client.connect(path)
        held.append(client)
    time.sleep(0.2)
    started = time.monotonic()
    reply = exchange(path, b'{"args":["ping"]}')
    elapsed = time.monotonic() - started
    for client in held:
        client.close()
    return reply, elapsed


def settle(pid, baseline, seconds=5.0):
    """Figures once descriptors and threads are back (or the time is up)."""
    deadline = time.monotonic() + seconds
    while True:
        now = process_figures(pid)
        if (now["fds"] <= baseline["fds"] and now["threads"] <= baseline["threads"]) or time.monotonic() > deadline:
            return now
        time.sleep(0.1)


def show(label, figures):
    print(f"  {label:<22} fds {figures['fds']:>5}  threads {figures['threads']:>3}  rss {figures['rss_kb']:>7} kB")


def main():
    path, pid = sys.argv[1], int(sys.argv[2])
    requests = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    clients = int(sys.argv[4]) if len(sys.argv) > 4 else 32
    idle = int(sys.argv[5]) if len(sys.argv) > 5 else 500

    # A first round so that lazily made state (the settings, the status
    # dictionary) is in the baseline rather than counted as growth.
    load(path, 300, clients)
    start = settle(pid, process_figures(pid), 1.0)
    print(f"control socket load: {requests} requests from {clients} clients, a third malformed")
    show("start", start)
    counts, seconds = load(path, requests, clients)
    after_load = settle(pid, start)
    show("after the load", after_load)
    print(f"  {counts['answered']} well-formed answered, {counts['unanswered']} unanswered; "
          f"{counts['malformed closed']} malformed closed without a reply, "
          f"{counts['malformed answered']} answered; {counts['silent']} silent clients held open, "
          f"{counts['silent closed by the server']} of them closed by the server to make room; "
          f"{seconds:.1f} s, {(requests - counts['silent']) / seconds:.0f} requests/s")
    reply, elapsed = idle_then_one(path, idle)
    after_idle = settle(pid, start)
    print(f"{idle} idle connections, then one more client: "
          f"{'answered' if reply else 'NOT answered'} in {elapsed * 1000:.1f} ms")
    show("after the idle ones", after_idle)
    growth = after_idle["rss_kb"] - start["rss_kb"]
    print(f"  resident memory grew by {growth} kB; descriptors {after_idle['fds'] - start['fds']:+d}, "
          f"threads {after_idle['threads'] - start['threads']:+d}")
    failed = counts["unanswered"] > 0 or not reply
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
