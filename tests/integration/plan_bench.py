#!/usr/bin/env python3
"""Benchmark, not a test: a 200-device plan applied on a simulated link, one Set at a time and
four at a time, with every device's final state checked. Prints the times and the speed-up.

Needs root and the built tool: plan_bench.py <quillora-dcp>
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "netns"))

from nsharness import VethPair, wait_for_file  # noqa: E402
from test_plan_on_link import DEVSIM, DRIVER, HEADER, generated_mac  # noqa: E402

DEVICES = 200


def plan_rows(tag):
    return [{"mac": generated_mac(n), "name": "%s-%03d" % (tag, n),
             "ip": "10.%d.%d.%d" % (30 if tag == "one" else 40, n // 200, n % 200 + 1),
             "netmask": "255.255.0.0", "gateway": "0.0.0.0"} for n in range(1, DEVICES + 1)]


def main(dcp):
    with tempfile.TemporaryDirectory(prefix="qlr-plan-bench-") as tmp, \
            VethPair(mac_a="02:00:00:00:aa:01", ip_a="10.9.0.1/24", tag="planbench") as pair:
        state_file, ready = os.path.join(tmp, "state.json"), os.path.join(tmp, "ready")
        sim = pair.popen("b", ["python3", DEVSIM, "--iface", pair.if_b, "--count", str(DEVICES),
                               "--state-file", state_file, "--ready-file", ready,
                               "--lifetime", "600"], stdout=subprocess.DEVNULL)
        if not wait_for_file(ready, 15, sim):
            sys.exit("the simulator did not start")
        times = {}
        for limit, tag in ((1, "one"), (4, "four")):
            rows = plan_rows(tag)
            path = os.path.join(tmp, tag + ".csv")
            with open(path, "w", encoding="utf-8", newline="") as fh:
                fh.write(HEADER + "".join("%s;%s;%s;%s;%s;x\r\n" % (
                    r["mac"], r["name"], r["ip"], r["netmask"], r["gateway"]) for r in rows))
            res = pair.run("a", ["node", DRIVER, "--dcp", dcp, "--iface", pair.if_a, "--plan", path,
                                 "--limit", str(limit)], capture_output=True, text=True, timeout=900)
            if res.returncode != 0:
                sys.exit(res.stderr)
            report = json.loads(res.stdout)
            verdicts = {r["verdict"] for r in report["results"].values()}
            with open(state_file) as fh:
                held = {d["mac"]: d for d in json.load(fh)["devices"]}
            wrong = [r["mac"] for r in rows
                     if [held[r["mac"]][k] for k in ("name", "ip", "netmask", "gateway")]
                     != [r["name"], r["ip"], r["netmask"], r["gateway"]]]
            if verdicts != {"Set successful"} or wrong or report["maxInFlight"] != limit:
                sys.exit("limit %d: verdicts %s, %d devices not as planned, %d in flight"
                         % (limit, verdicts, len(wrong), report["maxInFlight"]))
            times[limit] = report["seconds"]
            print("%d devices, at most %d Set(s) at a time: %.2f s (%.1f ms per device), "
                  "all %d final states as planned" % (DEVICES, limit, report["seconds"],
                                                      1000 * report["seconds"] / DEVICES, DEVICES))
        print("four at a time vs 200 x one Set: %.2f s vs %.2f s = %.2f x faster"
              % (times[4], times[1], times[1] / times[4]))


if __name__ == "__main__":
    main(sys.argv[1])
