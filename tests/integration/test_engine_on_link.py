#!/usr/bin/env python3
"""The engine on a real link with devices that answer badly: hostile and malformed frames, late,
duplicate and misaddressed answers, each verdict of a combined Set. Driven through quillora-dcp
inside network namespaces made for each test (see test_quillora_dcp_netns.py for the set-up)."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_quillora_dcp_netns import QLR_DCP, NetnsCase, run_tests_as_root  # noqa: E402

SCAN = ("scan_devices", '{"interface":"qveth-a"}')
TARGET = {"mac": "02:00:00:00:00:05", "name": "plc-a", "ip": "10.9.0.20",
          "netmask": "255.255.255.0", "gateway": "10.9.0.1"}


def device(number, **fields):
    return dict({"mac": "02:00:00:00:00:%02x" % number, "name": "dev-%d" % number,
                 "ip": "10.9.0.%d" % (100 + number), "netmask": "255.255.255.0",
                 "gateway": "10.9.0.1"}, **fields)


class Discovery(NetnsCase):
    def scan(self):
        code, out, err, seconds = self.dcp(*SCAN)
        self.assertEqual((code, err), (0, ""))
        return json.loads(out), seconds

    def test_hostile_frames_neither_crash_nor_hide_the_valid_devices(self):
        hostile = [device(n, behaviour={"malform": [kind]}) for n, kind in enumerate(
            ["runt", "overrun", "length-long", "cut", "ip-short", "ffff-block", "bad-utf8",
             "request", "length-short", "zero-length"], start=40)]
        valid = [device(n, behaviour={"foreign": 2, "pad": "junk" if n % 2 else "zero"})
                 for n in range(1, 21)]
        self.start_simulator(*hostile, *valid, device(60, behaviour={"non_utf8": True}))
        found, seconds = self.scan()
        macs = [d["mac"] for d in found]
        for d in valid:
            self.assertIn(d["mac"], macs)
        self.assertNotIn("02:00:00:00:00:3c", macs)  # the name that is not UTF-8
        self.assertNotIn("02:00:00:00:aa:01", macs)  # our own request
        self.assertLess(seconds, 3.0)

    def test_duplicates_are_listed_twice_and_late_answers_not_at_all(self):
        self.start_simulator(device(1, behaviour={"duplicate": 1}),
                             device(2, behaviour={"identify_delay_ms": 2300}),
                             device(3, behaviour={"identify_delay_ms": 1800}))
        found, _ = self.scan()
        self.assertEqual([d["mac"][-2:] for d in found], ["01", "01", "03"])
        self.assertEqual(found[0], found[1])


class CombinedSet(NetnsCase):
    def set_both(self, behaviour):
        self.start_simulator(dict(TARGET, behaviour=behaviour))
        arguments = {"interface": "qveth-a", "mac": TARGET["mac"], "name": "plc-new",
                     "ip": "10.9.0.30", "netmask": "255.255.255.0", "gateway": "10.9.0.1"}
        code, out, err, seconds = self.dcp("set_name_and_ip_configuration", json.dumps(arguments))
        self.assertEqual((code, err), (0, ""))
        return json.loads(out), seconds

    def test_each_verdict_of_the_device(self):
        cases = [
            ({}, "Set successful"),
            ({"set_error": {"1/2": 3}}, "Failed to set IP configuration"),
            ({"set_error": {"2/2": 5, "1/2": 3}}, "Failed to set name of the station"),
            ({"set_answer_blocks": 1}, "Incomplete response received"),
            ({"set_answer_blocks": 3}, "Incomplete response received"),
            ({"foreign": 3, "set_malform": ["runt", "request", "overrun"], "also_valid": True},
             "Set successful"),
        ]
        for behaviour, verdict in cases:
            with self.subTest(behaviour=behaviour):
                self.tearDown()
                self.setUp()
                self.assertEqual(self.set_both(behaviour)[0], verdict)

    def test_answers_from_another_station_or_request_do_not_count(self):
        for decoy in ({"spoof_mac": "02:00:00:00:00:99"}, {"xid_offset": 1}):
            with self.subTest(decoy=decoy):
                self.tearDown()
                self.setUp()
                verdict, _ = self.set_both(dict(decoy, decoy_error=0, set_error={"2/2": 3},
                                                also_valid=True))
                self.assertEqual(verdict, "Failed to set name of the station")

    def test_a_decoy_alone_leaves_the_device_silent(self):
        verdict, seconds = self.set_both({"spoof_mac": "02:00:00:00:00:99", "decoy_error": 0})
        self.assertEqual(verdict, "No response received")
        self.assertGreater(seconds, 1.9)


if __name__ == "__main__":
    run_tests_as_root({"QLR_DCP": QLR_DCP})
