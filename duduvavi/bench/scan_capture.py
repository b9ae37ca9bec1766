#!/usr/bin/env python3
"""How many simulated devices one scan finds, and how long the scan takes, on a veth pair inside
network namespaces made for the run. Prints one line per case: found/N and the wall time against
the 2-second window. Needs root and the built quillora-dcp (first argument)."""

import json
import subprocess
import os
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "netns"))
from nsharness import VethPair, wait_for_file  # noqa: E402

DEVSIM = os.path.join(ROOT, "tests", "devsim", "devsim.py")
CASES = [("1000 devices spread over ResponseDelay 128", 1000, []),
         ("300 devices answering in one burst", 300, ["--burst"])]


def scan(tool, count, extra):
    with tempfile.TemporaryDirectory() as tmp, VethPair(mac_a="02:00:00:00:aa:01") as pair:
        ready = os.path.join(tmp, "ready")
        sim = pair.popen("b", ["python3", DEVSIM, "--iface", pair.if_b, "--count", str(count),
                               "--ready-file", ready, "--lifetime", "30", *extra],
                         stdout=subprocess.DEVNULL)
        if not wait_for_file(ready, 15, sim):
            raise SystemExit("the simulator did not start")
        start = time.monotonic()
        result = pair.run("a", [tool, "scan_devices", json.dumps({"interface": pair.if_a})],
                          capture_output=True, text=True, timeout=30)
        seconds = time.monotonic() - start
        sim.terminate()
        sim.wait()
        if result.returncode != 0:
            raise SystemExit("scan failed: " + result.stderr)
        return len({d["mac"] for d in json.loads(result.stdout)}), seconds


def main():
    tool = sys.argv[1]
    for what, count, extra in CASES:
        found, seconds = scan(tool, count, extra)
        print(f"{what}: found {found}/{count} = {found / count:.3f} (target 1.0); "
              f"scan {seconds:.2f} s / 2 s window = {seconds / 2:.2f}")


if __name__ == "__main__":
    main()
