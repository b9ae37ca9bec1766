#!/usr/bin/env python3
"""Benchmark, not a test: quillora-dcp watch over 1000 simulated devices at the default interval
(5 s) for a while (default 300 s), sampling its CPU time and resident memory every interval; then
the time from a device's Hello reaching the watch's namespace to the watch's event line, for a few devices started one
after another. Prints the figures; the memory after the first minute should not grow.

Needs root and the built tool: watch_bench.py <quillora-dcp> [seconds]
"""

import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "netns"))

from nsharness import VethPair, wait_for_file  # noqa: E402

DEVSIM = os.path.join(ROOT, "tests", "devsim", "devsim.py")
DEVICES = 1000
INTERVAL = 5
HELLOS = 5
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as fh:
        fields = fh.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as fh:
        for line in fh:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def hello_arrival(sock, mac, seen):
    """Puts the moment the Hello from `mac` reaches namespace a into `seen`."""
    wanted = bytes.fromhex("010ecf000001") + bytes.fromhex(mac.replace(":", ""))
    while True:
        frame = sock.recv(2048)
        if frame[:12] == wanted and frame[14:16] == b"\xfe\xfc":
            seen.put(time.monotonic())
            return


def start_simulator(pair, tmp, name, argv):
    ready = os.path.join(tmp, name + ".ready")
    sim = pair.popen("b", ["python3", DEVSIM, "--iface", pair.if_b, "--ready-file", ready,
                           "--lifetime", "3600", "--max-frames", "10000000"] + argv,
                     stdout=subprocess.DEVNULL)
    if not wait_for_file(ready, 30, sim):
        sys.exit("the simulator did not start")
    return sim, time.monotonic()


def main(dcp, seconds):
    with tempfile.TemporaryDirectory(prefix="qlr-watch-bench-") as tmp, \
            VethPair(mac_a="02:00:00:00:aa:01", ip_a="10.9.0.1/24", tag="watchbench") as pair:
        start_simulator(pair, tmp, "line", ["--count", str(DEVICES)])
        watch = pair.popen("a", [dcp, "watch", json.dumps({"interface": pair.if_a})],
                           stdout=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put((time.monotonic(), json.loads(l)))
                                         for l in watch.stdout], daemon=True).start()
        started = time.monotonic()
        samples = []
        while time.monotonic() - started < seconds:
            time.sleep(INTERVAL)
            samples.append((time.monotonic() - started, cpu_seconds(watch.pid), rss_kib(watch.pid)))
        appeared = 0
        while not lines.empty():
            appeared += lines.get()[1]["event"] == "appeared"
        (t0, c0, _), (t1, c1, _) = samples[0], samples[-1]
        settled = [rss for t, _, rss in samples if t >= 60] or [samples[-1][2]]
        print("%d devices, interval %d s, %.0f s: %d appeared; CPU %.2f %% of one core; "
              "RSS %d KiB after the first scan, %d..%d KiB after the first minute"
              % (DEVICES, INTERVAL, seconds, appeared, 100 * (c1 - c0) / (t1 - t0),
                 samples[0][2], min(settled), max(settled)))

        delays = []
        for n in range(HELLOS):
            mac = "02:00:01:00:00:%02x" % (n + 1)
            sock = pair.raw_socket("a")
            seen = queue.Queue()
            threading.Thread(target=hello_arrival, args=(sock, mac, seen), daemon=True).start()
            sim, _ = start_simulator(pair, tmp, "hello%d" % n, [
                "--hello", "--device", json.dumps({"mac": mac, "name": "hello-%d" % n,
                                                   "ip": "10.8.0.%d" % (n + 1),
                                                   "netmask": "255.255.0.0"})])
            on_wire = seen.get(timeout=10)
            sock.close()
            while True:
                arrival, event = lines.get(timeout=10)
                if event["device"]["mac"] == mac:
                    delays.append(arrival - on_wire)
                    break
            sim.terminate()
            sim.wait()
        print("Hello to event (the frame seen in namespace a to the event line read there): "
              "median %.1f ms, worst %.1f ms over %d devices"
              % (1000 * sorted(delays)[len(delays) // 2], 1000 * max(delays), len(delays)))
        watch.terminate()
        watch.wait(timeout=5)


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 300.0)
