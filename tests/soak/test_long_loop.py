#!/usr/bin/env python3
"""A long loop of overlapping scans and Sets in one process that keeps one CommandHandler
(soak_driver.cpp) against the device simulator: no call goes unanswered or is answered twice, and
neither memory nor open descriptors nor threads grow from round to round.

    QLR_SOAK_SECONDS=1800 QLR_SOAK_DRIVER=build/default/tests/soak/soak_driver \
        sudo -E python3 tests/soak/test_long_loop.py     # the 30-minute run (CI runs 60 s)

Needs root (exits 77, "skipped", without it). Every frame stays on a veth pair inside network
namespaces made and removed here (tests/netns).
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "netns"))

from nsharness import VethPair, run_tests_as_root, wait_for_file  # noqa: E402

DEVSIM = os.path.join(ROOT, "tests", "devsim", "devsim.py")
DRIVER = os.environ.get("QLR_SOAK_DRIVER", "")
SECONDS = float(os.environ.get("QLR_SOAK_SECONDS", "60"))
DEVICE = {"mac": "02:00:00:00:00:05", "name": "plc-a", "ip": "10.9.0.20",
          "netmask": "255.255.255.0", "gateway": "10.9.0.1"}
SILENT = {"mac": "02:00:00:00:00:07", "name": "plc-silent", "ip": "10.9.0.21",
          "netmask": "255.255.255.0", "gateway": "10.9.0.1", "behaviour": {"silent_set": True}}
# Generous: allocator arenas settle during the first rounds, a leak of one engine handle per
# call (an 8 MiB capture ring) would pass this within two rounds.
RSS_GROWTH_BOUND_MIB = 6


class LongLoop(unittest.TestCase):
    def test_rounds_of_scans_and_sets_leave_memory_descriptors_and_threads_flat(self):
        with tempfile.TemporaryDirectory(prefix="qlr-soak-") as tmp, \
                VethPair(mac_a="02:00:00:00:aa:01", ip_a="10.9.0.1/24", tag="loop") as pair:
            ready = os.path.join(tmp, "ready")
            sim = pair.popen("b", ["python3", DEVSIM, "--iface", pair.if_b, "--ready-file", ready,
                                   "--lifetime", str(int(SECONDS) + 120), "--device",
                                   json.dumps(DEVICE), "--device", json.dumps(SILENT)],
                             stdout=subprocess.DEVNULL)
            self.assertTrue(wait_for_file(ready, 15, sim), "the simulator did not start")
            driver = pair.run("a", [DRIVER, "--iface", pair.if_a, "--device", DEVICE["mac"],
                                    "--silent", SILENT["mac"], "--seconds", str(SECONDS)],
                              capture_output=True, text=True, timeout=SECONDS + 120)
        lines = [json.loads(line) for line in driver.stdout.splitlines()]
        self.assertEqual(driver.returncode, 0, driver.stdout[-2000:] + driver.stderr[-2000:])
        summary, samples = lines[-1], lines[:-1]
        self.assertEqual((summary["unexpected"], summary["extra_answers"]), (0, 0))
        self.assertGreaterEqual(len(samples), 6)

        rss = [s["rss_kib"] / 1024 for s in samples]
        settled = rss[len(rss) // 4:]  # after the allocator's first rounds
        third = max(1, len(settled) // 3)
        growth = statistics.median(settled[-third:]) - statistics.median(settled[:third])
        calls = sum(s["calls"] for s in samples)
        print("\n%d rounds, %d calls in %.0f s; RSS MiB first %.1f, after warm-up %.1f, last %.1f, "
              "max %.1f, growth %.2f (bound %d); fds %s; threads %s" %
              (len(samples), calls, samples[-1]["seconds"], rss[0], settled[0], rss[-1],
               max(rss), growth, RSS_GROWTH_BOUND_MIB,
               sorted({s["fds"] for s in samples}), sorted({s["threads"] for s in samples})))
        step = max(1, len(samples) // 12)
        for s in samples[::step]:
            print("  t=%7.1f s  RSS %6.1f MiB  fds %d  threads %d" %
                  (s["seconds"], s["rss_kib"] / 1024, s["fds"], s["threads"]))

        self.assertEqual({s["fds"] for s in samples}, {samples[0]["fds"]})
        self.assertEqual({s["threads"] for s in samples}, {samples[0]["threads"]})
        self.assertLess(growth, RSS_GROWTH_BOUND_MIB)


if __name__ == "__main__":
    run_tests_as_root({"QLR_SOAK_DRIVER": DRIVER})
