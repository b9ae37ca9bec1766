#!/usr/bin/env python3
"""quillora-dcp watch on a veth pair in two network namespaces (tests/netns), against the
device simulator (tests/devsim): devices appear, change, go silent, and a Hello makes one
appear at once.

Needs root (exits 77, "skipped", without it) and the built tool in $QLR_DCP.
"""

import json
import os
import queue
import signal
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from test_quillora_dcp_netns import (DEV_A, DEV_B, FAMILY, QLR_DCP,  # noqa: E402
                                     NetnsCase, run_tests_as_root)


def record(device, family=FAMILY, **changes):
    """The six-field scan record of a simulated device."""
    fields = {"mac": device["mac"], "nameofstation": device.get("name", ""),
              "ip": device.get("ip", "0.0.0.0"), "netmask": device.get("netmask", "0.0.0.0"),
              "gateway": device.get("gateway", "0.0.0.0"), "family": family}
    fields.update(changes)
    return fields


class Watch(NetnsCase):
    def start_watch(self, arguments):
        self.watch = self.pair.popen("a", [QLR_DCP, "watch", json.dumps(arguments)],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()

        def read():
            for line in self.watch.stdout:
                self.lines.put((time.monotonic(), line))

        threading.Thread(target=read, daemon=True).start()

    def events(self, count, timeout):
        """The next `count` events as (arrival, parsed line)."""
        out = []
        end = time.monotonic() + timeout
        while len(out) < count:
            try:
                arrival, line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                self.fail("%d of %d events within %s s: %r" % (len(out), count, timeout, out))
            self.assertTrue(line.endswith("\n"))
            event = json.loads(line)
            self.assertRegex(event["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
            out.append((arrival, event))
        return out

    def stop_watch(self, signum):
        self.watch.send_signal(signum)
        self.assertEqual(self.watch.wait(timeout=5), 0)
        self.assertEqual(self.watch.stderr.read(), "")

    def test_devices_appear_change_and_go_silent_and_a_signal_ends_it(self):
        self.start_simulator(DEV_A, DEV_B)
        self.start_watch({"interface": self.pair.if_a, "interval_s": 2})
        appeared = sorted((e for _, e in self.events(2, 6)), key=lambda e: e["device"]["mac"])
        self.assertEqual([(e["event"], e["device"]) for e in appeared],
                         [("appeared", record(DEV_B)), ("appeared", record(DEV_A))])

        code, _, err, _ = self.dcp("set_name_of_station", json.dumps(
            {"interface": self.pair.if_a, "mac": DEV_A["mac"], "name": "plc-z"}))
        self.assertEqual((code, err), (0, ""))
        [(_, changed)] = self.events(1, 6)
        self.assertEqual(changed["event"], "changed")
        self.assertEqual(changed["device"], record(DEV_A, nameofstation="plc-z"))
        self.assertEqual(changed["before"], record(DEV_A))

        self.sim.terminate()
        self.sim.wait(timeout=10)
        removed = time.monotonic()
        silent = self.events(2, 15)
        self.assertEqual(sorted((e["event"], e["device"]["mac"]) for _, e in silent),
                         [("silent", DEV_B["mac"]), ("silent", DEV_A["mac"])])
        # Three scans without an answer, two seconds apart: not before the third.
        self.assertGreater(silent[0][0] - removed, 3.5)
        self.assertNotIn("before", silent[0][1])
        self.stop_watch(signal.SIGTERM)

    def test_a_hello_makes_a_device_appear_within_a_second(self):
        self.start_watch({"interface": self.pair.if_a, "interval_s": 3600})
        time.sleep(2.5)  # the first scan's window is over: only a Hello can bring the device now
        self.start_simulator(DEV_B, extra=["--hello"])
        ready = time.monotonic()
        [(arrival, event)] = self.events(1, 3)
        self.assertEqual((event["event"], event["device"]), ("appeared", record(DEV_B, family="")))
        self.assertLess(arrival - ready, 1.0)
        self.stop_watch(signal.SIGINT)

    def test_bad_arguments_and_an_unknown_interface(self):
        for arguments in ['{"interval_s":5}', '{"interface":"qveth-a","interval_s":1}',
                          '{"interface":"qveth-a","interval_s":"5"}']:
            code, out, err, _ = self.dcp("watch", arguments)
            self.assertEqual((code, out), (2, ""), arguments)
            self.assertIn("usage: quillora-dcp", err)
        code, out, err, _ = self.dcp("watch", '{"interface":"nope"}')
        self.assertEqual((code, out, err), (1, "", '"Scan failed: No interface named nope"\n'))


if __name__ == "__main__":
    run_tests_as_root({"QLR_DCP": QLR_DCP})
