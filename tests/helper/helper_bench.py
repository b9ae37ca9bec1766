#!/usr/bin/env python3
"""The window's path through the raw-channel helper against today's in-process path: a scan of
1000 simulated devices (answers found, time from the call to its answer) and the time to the
first answer of a cold helper. On a veth pair inside network namespaces made for the run; needs
root. usage: helper_bench.py <window_path_driver> <quillora-dcp>"""

import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "netns"))
from nsharness import VethPair, wait_for_file  # noqa: E402

DEVSIM = os.path.join(ROOT, "tests", "devsim", "devsim.py")
COUNT = 1000


class Window:
    """window_path_driver in namespace a, one call at a time."""

    def __init__(self, pair, driver, helper):
        self.proc = pair.popen("a", [driver, helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True, bufsize=1)

    def call(self, command, **arguments):
        self.proc.stdin.write("%s %s\n" % (command, json.dumps(arguments)))
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)
        self.proc.stdout.close()


def scans(driver, helper, count=4):
    """(found, seconds) of `count` scans of COUNT devices, one after another, in one window."""
    with tempfile.TemporaryDirectory() as tmp, VethPair(mac_a="02:00:00:00:aa:01") as pair:
        ready = os.path.join(tmp, "ready")
        sim = pair.popen("b", ["python3", DEVSIM, "--iface", pair.if_b, "--count", str(COUNT),
                               "--ready-file", ready, "--lifetime", "60"], stdout=subprocess.DEVNULL)
        if not wait_for_file(ready, 15, sim):
            raise SystemExit("the simulator did not start")
        window = Window(pair, driver, helper)
        results = []
        for _ in range(count):
            answer = window.call("scan_devices", interface=pair.if_a)
            if not answer["resolved"]:
                raise SystemExit("scan failed: %s" % answer["value"])
            results.append((len({d["mac"] for d in answer["value"]}), answer["seconds"]))
        window.close()
        return results


def cold_start(driver, helper, runs=7):
    """Median seconds to the first and to a second answer from the helper (an unknown
    interface, which the helper answers at once)."""
    first, second = [], []
    with VethPair(mac_a="02:00:00:00:aa:01") as pair:
        for _ in range(runs):
            window = Window(pair, driver, helper)
            first.append(window.call("scan_devices", interface="nope0")["seconds"])
            second.append(window.call("scan_devices", interface="nope0")["seconds"])
            window.close()
    return statistics.median(first), statistics.median(second)


def main():
    driver, helper = sys.argv[1], sys.argv[2]
    in_process = scans(driver, "--in-process")
    through_helper = scans(driver, helper)
    def summary(results):
        return min(found for found, _ in results), statistics.median(s for _, s in results)

    for label, (found, seconds) in (("in process", summary(in_process)),
                                    ("through the helper, its first", summary(through_helper[:1])),
                                    ("through a running helper", summary(through_helper[1:]))):
        print(f"scan of {COUNT} devices {label}: found {found}/{COUNT} = {found / COUNT:.3f} "
              f"(target 1.0); {seconds:.3f} s (median)")
    added = summary(through_helper[1:])[1] - summary(in_process)[1]
    print(f"a running helper adds {added * 1000:+.1f} ms to a scan of {COUNT} devices "
          f"(target: a few ms)")
    first, second = cold_start(driver, helper)
    print(f"first answer from a cold helper: {first * 1000:.1f} ms; from a running one: "
          f"{second * 1000:.1f} ms (median of 7)")


if __name__ == "__main__":
    main()
