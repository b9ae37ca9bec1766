#!/usr/bin/env python3
"""Benchmark, not a test: the identification (I&M0 to I&M3) of 200 simulated devices, each
answering a read after 5 ms, read on a link with quillora-dcp read_identification, one device at
a time and eight at a time, every answer checked. Prints the wall times, the speed-up and the
time the tool takes to start (get_interfaces).

Needs root and the built tool: identification_bench.py <quillora-dcp>
"""

import json
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "netns"))

from nsharness import VethPair, wait_for_file  # noqa: E402

DEVSIM = os.path.join(ROOT, "tests", "devsim", "devsim.py")
DEVICES = 200
# A device's stack takes a few milliseconds to answer a record read; the simulator waits as long.
ANSWER_DELAY_MS = 5


def device(n):
    return {"mac": "02:00:00:00:%02x:%02x" % (n >> 8, n & 0xFF),
            "ip": "10.20.%d.%d" % (n // 200, n % 200 + 1),
            "netmask": "255.255.0.0",
            "im": {"order_id": "ORDER-%03d" % n, "serial_number": "S%05d" % n,
                   "im_supported": 0x000E, "tag_function": "function %d" % n,
                   "tag_location": "cabinet %d" % n, "installation_date": "2026-12-16 14:00",
                   "descriptor": "device %d" % n}}


def read_all(pair, dcp, devices, limit):
    """Wall seconds to read every device with `limit` reads in flight; exits on a wrong answer."""
    def read(dev):
        res = pair.run("a", [dcp, "read_identification",
                             json.dumps({"interface": pair.if_a, "ip": dev["ip"]})],
                       capture_output=True, text=True, timeout=60)
        answer = json.loads(res.stdout) if res.returncode == 0 else res.stderr
        if not isinstance(answer, dict) or answer["order_id"] != dev["im"]["order_id"] \
                or answer["descriptor"] != dev["im"]["descriptor"]:
            sys.exit("%s: %r" % (dev["ip"], answer))

    start = time.monotonic()
    with ThreadPoolExecutor(max_workers=limit) as pool:
        list(pool.map(read, devices))
    return time.monotonic() - start


def main(dcp):
    devices = [device(n) for n in range(1, DEVICES + 1)]
    with tempfile.TemporaryDirectory(prefix="qlr-im-bench-") as tmp, \
            VethPair(mac_a="02:00:00:00:aa:01", ip_a="10.20.255.1/16", tag="imbench") as pair:
        config, ready = os.path.join(tmp, "devices.json"), os.path.join(tmp, "ready")
        with open(config, "w") as fh:
            json.dump(devices, fh)
        sim = pair.popen("b", ["python3", DEVSIM, "--iface", pair.if_b, "--config", config, "--rpc",
                               "--behaviour", json.dumps({"rpc_delay_ms": ANSWER_DELAY_MS}),
                               "--ready-file", ready, "--lifetime", "600"],
                         stdout=subprocess.DEVNULL)
        if not wait_for_file(ready, 30, sim):
            sys.exit("the simulator did not start")
        read_all(pair, dcp, devices[:8], 8)  # neighbour tables filled, caches warm
        start = time.monotonic()
        for _ in range(20):
            pair.run("a", [dcp, "get_interfaces"], capture_output=True, check=True)
        process = (time.monotonic() - start) / 20
        one = read_all(pair, dcp, devices, 1)
        eight = read_all(pair, dcp, devices, 8)
        sim.terminate()
        sim.wait(10)
    print("%d devices, four records each, answered after %d ms: one at a time %.2f s (%.1f ms per device; the tool "
          "alone, get_interfaces, %.1f ms), eight at a time %.2f s; speed-up %.2f x"
          % (DEVICES, ANSWER_DELAY_MS, one, one / DEVICES * 1000, process * 1000, eight,
             one / eight))


if __name__ == "__main__":
    if len(sys.argv) != 2 or os.geteuid() != 0:
        sys.exit("usage (as root): identification_bench.py <quillora-dcp>")
    main(sys.argv[1])
