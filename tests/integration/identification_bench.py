#!/usr/bin/env python3
"""Benchmark, not a test: the identification (I&M0 to I&M3) of 200 simulated devices, each
answering a read after 5 ms, read on a link with quillora-dcp read_identification, one device at
a time and eight at a time, every answer checked. Prints the wall times, the speed-up and the
time the tool takes to start (get_interfaces).

Needs root and the built tool: identification_bench.py <quillora-dcp>
"""

import os
import sys
import time

from link_bench import read_all, simulated_link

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


def identified(device, answer):
    return answer.get("order_id") == device["im"]["order_id"] \
        and answer.get("descriptor") == device["im"]["descriptor"]


def main(dcp):
    devices = [device(n) for n in range(1, DEVICES + 1)]
    with simulated_link(devices, "10.20.255.1/16", "imbench", ANSWER_DELAY_MS) as pair:
        read_all(pair, dcp, "read_identification", devices[:8], 8, identified)  # neighbour tables filled, caches warm
        start = time.monotonic()
        for _ in range(20):
            pair.run("a", [dcp, "get_interfaces"], capture_output=True, check=True)
        process = (time.monotonic() - start) / 20
        one = read_all(pair, dcp, "read_identification", devices, 1, identified)
        eight = read_all(pair, dcp, "read_identification", devices, 8, identified)
    print("%d devices, four records each, answered after %d ms: one at a time %.2f s (%.1f ms per device; the tool "
          "alone, get_interfaces, %.1f ms), eight at a time %.2f s; speed-up %.2f x"
          % (DEVICES, ANSWER_DELAY_MS, one, one / DEVICES * 1000, process * 1000, eight,
             one / eight))


if __name__ == "__main__":
    if len(sys.argv) != 2 or os.geteuid() != 0:
        sys.exit("usage (as root): identification_bench.py <quillora-dcp>")
    main(sys.argv[1])
