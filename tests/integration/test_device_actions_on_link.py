#!/usr/bin/env python3
"""get_device_details, flash_led and reset_to_factory through quillora-dcp on a veth link
against the device simulator, in namespaces made for each test (see test_quillora_dcp_netns.py).
A raw socket beside the tool stamps the request and the device's answer, so that the time from
the answer to the tool's printed resolution can be checked and reported."""

import json
import os
import select
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_quillora_dcp_netns import QLR_DCP, NetnsCase, run_tests_as_root  # noqa: E402

ETH_P_ALL = 0x0003
PACKET_OUTGOING = 4
CONFIGURED = {"mac": "02:00:00:00:00:05", "name": "plc-a", "ip": "10.9.0.20",
              "netmask": "255.255.255.0", "gateway": "10.9.0.1", "vendor_id": 0x002A,
              "device_id": 0x0313, "role": 3, "instance": 7}
FRESH = {"mac": "02:00:00:00:00:0a"}
OPTIONS = [[1, 2], [1, 1], [2, 1], [2, 2], [2, 3], [2, 4], [2, 5], [2, 6], [5, 1], [5, 2],
           [5, 3], [5, 5], [5, 6], [255, 255]]


def arguments(mac):
    return json.dumps({"interface": "qveth-a", "mac": mac})


class Sniffer:
    """DCP frames on namespace a's veth end, each with its arrival time and direction."""

    def __init__(self, pair):
        self.sock = pair.raw_socket("a", ETH_P_ALL)  # outgoing frames reach only ETH_P_ALL
        self.frames = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.is_set():
            if not select.select([self.sock], [], [], 0.05)[0]:
                continue
            frame, address = self.sock.recvfrom(65536)
            if frame[12:14] == b"\x88\x92" and len(frame) >= 26:
                self.frames.append((time.monotonic(), address[2] == PACKET_OUTGOING, frame))

    def close(self):
        self.stop.set()
        self.thread.join()
        self.sock.close()

    def sent(self):
        return [(t, f) for t, outgoing, f in self.frames if outgoing]

    def answers(self):
        return [(t, f) for t, outgoing, f in self.frames if not outgoing and f[17] == 1]


class DeviceActions(NetnsCase):
    def setUp(self):
        super().setUp()
        self.sniffer = None

    def tearDown(self):
        if self.sniffer:
            self.sniffer.close()
        super().tearDown()

    def timed(self, command, mac):
        """Runs the tool; (exit status, printed answer, request time, answer time, printed time)."""
        self.sniffer = self.sniffer or Sniffer(self.pair)
        self.sniffer.frames.clear()
        proc = self.pair.popen("a", [QLR_DCP, command, arguments(mac)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        # The answer's line is stamped when it arrives, before the process has ended.
        ready, _, _ = select.select([proc.stdout, proc.stderr], [], [], 30)
        printed = time.monotonic()
        line = ready[0].readline() if ready else ""
        out, err = proc.communicate(timeout=30)
        out = line + (out if ready and ready[0] is proc.stdout else err)
        sent = self.sniffer.sent()
        answers = self.sniffer.answers()
        return (proc.returncode, out, sent[0][0] if sent else None,
                answers[-1][0] if answers else None, printed)

    def details(self, mac):
        code, out, _, _, _ = self.timed("get_device_details", mac)
        self.assertEqual(code, 0, out)
        return json.loads(out)

    def test_details_of_a_configured_and_of_a_fresh_device(self):
        self.start_simulator(CONFIGURED, FRESH)
        self.assertEqual(self.details(CONFIGURED["mac"]), {
            "mac": "02:00:00:00:00:05", "nameofstation": "plc-a", "family": "Quillora DevSim",
            "ip": "10.9.0.20", "netmask": "255.255.255.0", "gateway": "10.9.0.1",
            "ip_origin": "manual", "ip_conflict": False, "vendor_id": 42, "device_id": 787,
            "roles": ["io-device", "io-controller"], "instance": 7, "options": OPTIONS})
        self.assertEqual(self.details(FRESH["mac"]), {
            "mac": "02:00:00:00:00:0a", "nameofstation": "", "family": "Quillora DevSim",
            "ip": "0.0.0.0", "netmask": "0.0.0.0", "gateway": "0.0.0.0", "ip_origin": "none",
            "ip_conflict": False, "vendor_id": 1171, "device_id": 2, "roles": ["io-device"],
            "instance": None, "options": OPTIONS})

    def test_details_show_dhcp_conflicts_and_refused_options(self):
        self.start_simulator(dict(CONFIGURED, ip_block_info=0x82,
                                  behaviour={"get_unsupported": ["2/3", "2/4"]}))
        details = self.details(CONFIGURED["mac"])
        self.assertEqual((details["ip_origin"], details["ip_conflict"]), ("dhcp", True))
        self.assertEqual((details["vendor_id"], details["device_id"], details["roles"]),
                         (None, None, []))
        self.assertEqual(details["nameofstation"], "plc-a")

    def test_a_flash_is_counted_once(self):
        self.start_simulator(CONFIGURED)
        code, out, _, _, _ = self.timed("flash_led", CONFIGURED["mac"])
        self.assertEqual((code, out), (0, '"Code 00: Set successful"\n'))
        self.assertEqual(self.state()["devices"][0]["flashes"], 1)
        self.assertEqual(len(self.sniffer.sent()), 1)

    def test_reset_clears_name_and_ip_and_falls_back_only_on_blockerror_2(self):
        cases = [  # switches, verdict, ResetToFactory and FactoryReset done, 5/5 requests sent
            ({}, "Code 00: Set successful", 1, 0, 0),
            ({"set_error": {"5/6": 2}}, "Code 00: Set successful", 0, 1, 1),
            ({"set_error": {"5/6": 2, "5/5": 2}},
             "Code 02: Suboption unsupported or no DataSet available", 0, 0, 1),
            ({"set_error": {"5/6": 1}}, "Code 01: Option unsupported", 0, 0, 0),
            ({"set_error": {"5/6": 6}}, "Code 06: In operation, SET not possible", 0, 0, 0),
        ]
        for behaviour, verdict, resets, factory_resets, fallbacks in cases:
            with self.subTest(behaviour=behaviour):
                self.tearDown()
                self.setUp()
                self.start_simulator(dict(CONFIGURED, behaviour=behaviour))
                code, out, _, _, _ = self.timed("reset_to_factory", CONFIGURED["mac"])
                self.assertEqual((code, out), (0, json.dumps(verdict) + "\n"))
                device = self.state()["devices"][0]
                self.assertEqual((device["resets_to_factory"], device["factory_resets"]),
                                 (resets, factory_resets))
                sent = [f[26:28] for _, f in self.sniffer.sent()]
                self.assertEqual(sent, [b"\x05\x06"] + [b"\x05\x05"] * fallbacks)
                cleared = resets + factory_resets > 0
                self.assertEqual((device["name"], device["ip"]) == ("", "0.0.0.0"), cleared)
        details = self.details(CONFIGURED["mac"])  # after the last case: nothing was reset
        self.assertEqual(details["nameofstation"], "plc-a")

    def test_answers_from_another_station_or_request_are_passed_over(self):
        for decoy in ({"spoof_mac": "02:00:00:00:00:99"}, {"xid_offset": 1}):
            for command in ("get_device_details", "flash_led", "reset_to_factory"):
                with self.subTest(decoy=decoy, command=command):
                    self.tearDown()
                    self.setUp()
                    self.start_simulator(dict(CONFIGURED, behaviour=dict(decoy, decoy_error=0)))
                    code, out, _, _, _ = self.timed(command, CONFIGURED["mac"])
                    if command == "get_device_details":
                        self.assertEqual((code, out), (1, '"No response received"\n'))
                    else:
                        self.assertEqual((code, out), (0, '"No response received"\n'))

    def test_a_silent_device_gives_no_response_after_the_window(self):
        self.start_simulator(dict(CONFIGURED, behaviour={"silent": True}))
        for command, code in (("get_device_details", 1), ("flash_led", 0),
                              ("reset_to_factory", 0)):
            with self.subTest(command=command):
                status, out, requested, _, printed = self.timed(command, CONFIGURED["mac"])
                self.assertEqual((status, out), (code, '"No response received"\n'))
                self.assertGreater(printed - requested, 1.9)
                self.assertLess(printed - requested, 4.0)

    def test_a_request_the_device_does_not_support_gets_a_verdict_at_once(self):
        self.start_simulator(dict(CONFIGURED, behaviour={"not_supported": ["get", "set"]}))
        for command, code, text in (
                ("get_device_details", 1, "Get device details failed: Request not supported by the device"),
                ("flash_led", 0, "Request not supported by the device"),
                ("reset_to_factory", 0, "Request not supported by the device")):
            with self.subTest(command=command):
                status, out, requested, _, printed = self.timed(command, CONFIGURED["mac"])
                self.assertEqual((status, out), (code, json.dumps(text) + "\n"))
                self.assertLess(printed - requested, 1.0)
                self.assertEqual(len(self.sniffer.sent()), 1)
        device = self.state()["devices"][0]
        self.assertEqual((device["flashes"], device["resets_to_factory"], device["name"]),
                         (0, 0, "plc-a"))

    def test_fatal_errors_give_the_commands_failure_text_and_send_nothing(self):
        self.start_simulator(CONFIGURED)
        for command, prefix in (("get_device_details", "Get device details failed: "),
                                ("flash_led", "Flash LED failed: "),
                                ("reset_to_factory", "Reset to factory failed: ")):
            for interface, mac in (("nope0", CONFIGURED["mac"]), ("qveth-a", "02:00:00:00:00")):
                with self.subTest(command=command, interface=interface):
                    code, out, err, _ = self.dcp(
                        command, json.dumps({"interface": interface, "mac": mac}))
                    self.assertEqual((code, out), (1, ""))
                    self.assertTrue(err.startswith(json.dumps(prefix)[:-1]), err)
        counters = self.state()["counters"]
        self.assertEqual((counters["get"], counters["set"]), (0, 0))

    def test_each_command_resolves_within_a_few_milliseconds_of_the_answer(self):
        self.start_simulator(CONFIGURED, behaviour={"extra_delay_ms": 200})
        figures = {}
        for command in ("get_device_details", "flash_led", "reset_to_factory"):
            runs = []
            for _ in range(5):
                code, _, requested, answered, printed = self.timed(command, CONFIGURED["mac"])
                self.assertEqual(code, 0)
                self.assertIsNotNone(answered)
                runs.append((answered - requested, printed - answered))
            figures[command] = runs
            for to_answer, to_resolution in runs:
                self.assertGreater(to_answer, 0.19)
                self.assertLess(to_resolution, 0.25, "resolved long after the answer")
        for command, runs in figures.items():
            after = sorted(r[1] * 1000 for r in runs)
            total = sorted((r[0] + r[1]) * 1000 for r in runs)
            print("%s: answer to printed resolution %.1f ms (median of 5, max %.1f); request to "
                  "resolution %.1f ms with the device answering after 200 ms"
                  % (command, after[2], after[-1], total[2]), file=sys.stderr)


if __name__ == "__main__":
    run_tests_as_root({"QLR_DCP": QLR_DCP})
