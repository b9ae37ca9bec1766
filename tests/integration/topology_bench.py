#!/usr/bin/env python3
"""Benchmark, not a test: the port neighbours (read_topology) of a line of 200 simulated devices,
each answering a read after 5 ms, read on a link with quillora-dcp, one device at a time and
eight at a time as the window's topology view does, every answer checked against the cabling.
Prints the wall times and the speed-up.

Needs root and the built tool: topology_bench.py <quillora-dcp>
"""

import os
import sys

from link_bench import read_all, simulated_link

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


def cabled(device, answer):
    return [port["peers"] for port in answer.get("ports", [])] == [port["peers"] for port in device["ports"]]


def main(dcp):
    devices = line()
    with simulated_link(devices, "10.21.255.1/16", "topobench", ANSWER_DELAY_MS) as pair:
        read_all(pair, dcp, "read_topology", devices[:8], 8, cabled)  # neighbour tables filled, caches warm
        one = read_all(pair, dcp, "read_topology", devices, 1, cabled)
        eight = read_all(pair, dcp, "read_topology", devices, 8, cabled)
    print("%d devices in a line, two ports each, answered after %d ms: one at a time %.2f s (%.1f ms per "
          "device), eight at a time %.2f s (%.1f ms per device); speed-up %.2f x"
          % (DEVICES, ANSWER_DELAY_MS, one, one / DEVICES * 1000, eight, eight / DEVICES * 1000, one / eight))


if __name__ == "__main__":
    if len(sys.argv) != 2 or os.geteuid() != 0:
        sys.exit("usage (as root): topology_bench.py <quillora-dcp>")
    main(sys.argv[1])
