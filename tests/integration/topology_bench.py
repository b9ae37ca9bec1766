#!/usr/bin/env python3
"""Benchmark, not a test: the port neighbours (read_topology) of a line of 200 simulated devices,
each answering a read after 5 ms, read on a link with quillora-dcp, one device at a time and
eight at a time as the window's topology view does, every answer checked against the cabling.
Prints the wall times and the speed-up.

Needs root and the built tool: topology_bench.py <quillora-dcp>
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
ANSWER_DELAY_MS = 5


def mac(n):
    return "02:00:00:00:%02x:%02x" % (n >> 8, n & 0xFF)


def line():
    """cell-1 ... cell-200, port-002 of each cabled to port-001 of the next."""
    def peer(n, port):
        return [{"port_id": port, "chassis_id": "cell-%d" % n, "mac": mac(n)}] if 1 <= n <= DEVICES else []
    return [{"mac": mac(n), "name": "cell-%d" % n, "ip": "10.21.%d.%d" % (n // 200, n % 200 + 1),
             "netmask": "255.255.0.0",
             "ports": [{"port_id": "port-001", "peers": peer(n - 1, "port-002")},
                       {"port_id": "port-002", "peers": peer(n + 1, "port-001")}]}
            for n in range(1, DEVICES + 1)]


def read_all(pair, dcp, devices, limit):
    """Wall seconds to read every device with `limit` reads in flight; exits on a wrong answer."""
    def read(dev):
        res = pair.run("a", [dcp, "read_topology", json.dumps({"interface": pair.if_a, "ip": dev["ip"]})],
                       capture_output=True, text=True, timeout=60)
        answer = json.loads(res.stdout) if res.returncode == 0 else res.stderr
        seen = [port["peers"] for port in answer["ports"]] if isinstance(answer, dict) else None
        if seen != [port["peers"] for port in dev["ports"]]:
            sys.exit("%s: %r" % (dev["ip"], answer))

    start = time.monotonic()
    with ThreadPoolExecutor(max_workers=limit) as pool:
        list(pool.map(read, devices))
    return time.monotonic() - start


def main(dcp):
    devices = line()
    with tempfile.TemporaryDirectory(prefix="qlr-topology-bench-") as tmp, \
            VethPair(mac_a="02:00:00:00:aa:01", ip_a="10.21.255.1/16", tag="topobench") as pair:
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
        one = read_all(pair, dcp, devices, 1)
        eight = read_all(pair, dcp, devices, 8)
        sim.terminate()
        sim.wait(10)
    print("%d devices in a line, two ports each, answered after %d ms: one at a time %.2f s (%.1f ms per "
          "device), eight at a time %.2f s (%.1f ms per device); speed-up %.2f x"
          % (DEVICES, ANSWER_DELAY_MS, one, one / DEVICES * 1000, eight, eight / DEVICES * 1000, one / eight))


if __name__ == "__main__":
    if len(sys.argv) != 2 or os.geteuid() != 0:
        sys.exit("usage (as root): topology_bench.py <quillora-dcp>")
    main(sys.argv[1])
