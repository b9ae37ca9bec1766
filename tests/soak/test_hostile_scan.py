#!/usr/bin/env python3
"""A scan on a hostile link: while quillora-dcp scans, the flood sender (flood_sender.cpp) sends
100,000 hostile frames within the 2 s window, mixed with the answers of 50 simulated devices
(tests/devsim). The scan still ends in time, lists every device and keeps its memory bounded.

Needs root (exits 77, "skipped", without it), $QLR_DCP and $QLR_FLOOD_SENDER. Every frame stays
on a veth pair inside network namespaces made and removed here (tests/netns).
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "netns"))

from nsharness import VethPair, run_tests_as_root, wait_for_file  # noqa: E402

DEVSIM = os.path.join(ROOT, "tests", "devsim", "devsim.py")
QLR_DCP = os.environ.get("QLR_DCP", "")
FLOOD_SENDER = os.environ.get("QLR_FLOOD_SENDER", "")
# Sanitizer builds are slower and keep freed memory: there only the scan's outcome is checked.
SANITIZED = os.environ.get("QLR_SANITIZED", "0") == "1"
MAC_A = "02:00:00:00:aa:01"
# A sanitized engine decodes a few times slower than the flood arrives: there a smaller flood
# still sends every kind of hostile frame through it.
FLOOD_FRAMES = 20000 if SANITIZED else 100000
FLOOD_SPREAD_S = 1.5
FLOOD_MACS = "02:ff:00:00:"  # the flood's sources
# Hostile frames a scan lists by design, as a station with only its MAC: an Identify answer whose
# DCPDataLength covers no block, and a Set answer.
LISTED_KINDS = ("zero-length", "set-answer")
# Generous bounds: the exact figures are printed and belong to the benchmark.
SCAN_BOUND_S = 3.0
PEAK_RSS_BOUND_MIB = 160
# Answers spread over the first second of the window: (last MAC byte mod 128) x 10 ms.
DEVICES = [{"mac": "02:00:00:00:00:%02x" % (2 * i + 1), "name": "plc-%02d" % i,
            "ip": "10.9.0.%d" % (100 + i), "netmask": "255.255.255.0", "gateway": "10.9.0.1"}
           for i in range(50)]


class HostileScan(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="qlr-soak-")
        self.pair = VethPair(mac_a=MAC_A, tag="flood")
        self.pair.__enter__()
        # Room for frames larger than a normal Ethernet frame.
        for side in ("a", "b"):
            self.pair.run(side, ["ip", "link", "set", self.pair.iface(side), "mtu", "9000"],
                          check=True)
        ready = os.path.join(self.tmp.name, "devsim.ready")
        argv = ["python3", DEVSIM, "--iface", self.pair.if_b, "--ready-file", ready,
                "--lifetime", "60"]
        for device in DEVICES:
            argv += ["--device", json.dumps(device)]
        sim = self.pair.popen("b", argv, stdout=subprocess.DEVNULL)
        self.assertTrue(wait_for_file(ready, 15, sim), "the simulator did not start")

    def tearDown(self):
        self.pair.__exit__(None, None, None)
        self.tmp.cleanup()

    def start_flood(self):
        ready = os.path.join(self.tmp.name, "flood.ready")
        self.flood_out = os.path.join(self.tmp.name, "flood.json")
        with open(self.flood_out, "w") as out:
            flood = self.pair.popen("b", [FLOOD_SENDER, "--iface", self.pair.if_b, "--frames",
                                          str(FLOOD_FRAMES), "--spread", str(FLOOD_SPREAD_S),
                                          "--wait", "20", "--ready-file", ready], stdout=out)
        self.assertTrue(wait_for_file(ready, 10, flood), "the flood sender did not start")
        return flood

    def scan(self):
        """Runs one scan in namespace a: (answer, seconds, peak RSS in MiB)."""
        out_path = os.path.join(self.tmp.name, "scan.json")
        with open(out_path, "w") as out:
            start = time.monotonic()
            # `ip netns exec` execs the tool, so the child's resource usage is the tool's own.
            scan = subprocess.Popen(self.pair.argv("a", [QLR_DCP, "scan_devices",
                                                         json.dumps({"interface": self.pair.if_a})]),
                                    stdout=out, stderr=subprocess.PIPE)
            _, status, usage = os.wait4(scan.pid, 0)
            seconds = time.monotonic() - start
        scan.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual(scan.returncode, 0, scan.stderr.read())
        with open(out_path) as answer:
            return json.load(answer), seconds, usage.ru_maxrss / 1024

    def test_a_flood_of_hostile_frames_neither_delays_the_scan_nor_hides_a_device(self):
        quiet, quiet_seconds, quiet_rss = self.scan()
        self.assertEqual(len(quiet), len(DEVICES))

        flood = self.start_flood()
        found, seconds, rss = self.scan()
        self.assertEqual(flood.wait(timeout=30), 0)
        with open(self.flood_out) as out:
            sent = json.load(out)

        print("\nquiet link: scan %.2f s, %d devices, peak RSS %.1f MiB" %
              (quiet_seconds, len(quiet), quiet_rss))
        print("flood: %d frames (%d kinds, %.1f MB) in %.2f s, %d send retries" %
              (sent["sent"], len(sent["per_kind"]), sent["bytes"] / 1e6, sent["seconds"],
               sent["retries"]))
        valid = {d["mac"]: d for d in found if d["mac"] in {x["mac"] for x in DEVICES}}
        others = [d for d in found if d["mac"] not in valid]
        listed = sum(sent["per_kind"][kind] for kind in LISTED_KINDS)
        print("hostile link: scan %.2f s (bound %.1f s), %d/%d devices, %d/%d MAC-only entries "
              "from the flood, peak RSS %.1f MiB (bound %d MiB)" %
              (seconds, SCAN_BOUND_S, len(valid), len(DEVICES), len(others), listed, rss,
               PEAK_RSS_BOUND_MIB))

        self.assertEqual(sent["sent"], FLOOD_FRAMES)
        self.assertLess(seconds, SCAN_BOUND_S)
        for device in DEVICES:
            self.assertIn(device["mac"], valid)
            entry = valid[device["mac"]]
            self.assertEqual((entry["nameofstation"], entry["ip"], entry["netmask"],
                              entry["gateway"]),
                             (device["name"], device["ip"], device["netmask"], device["gateway"]))
        self.assertEqual(len(found) - len(others), len(DEVICES))  # each device once
        for entry in others:
            self.assertTrue(entry["mac"].startswith(FLOOD_MACS), entry)
            self.assertEqual((entry["nameofstation"], entry["ip"], entry["family"]), ("", "", ""))
        self.assertLessEqual(len(others), listed)
        if SANITIZED:
            return
        self.assertLess(rss, PEAK_RSS_BOUND_MIB)
        if sent["seconds"] < 1.9:
            # Every frame reached the scan: a capture ring that overflows drops answers too.
            self.assertEqual(len(others), listed)
        else:
            print("the flood took longer than the window on this machine: frames sent after it "
                  "are not counted")


if __name__ == "__main__":
    run_tests_as_root({"QLR_DCP": QLR_DCP, "QLR_FLOOD_SENDER": FLOOD_SENDER})
