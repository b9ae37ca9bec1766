#!/usr/bin/env python3
"""read_identification through quillora-dcp on a veth link, run as an unprivileged user, against
the device simulator answering Read Implicit over UDP with the recorded device stack's I&M
records (see test_quillora_dcp_netns.py for the namespaces). tshark, where installed, dissects
every datagram the tool sent."""

import json
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_quillora_dcp_netns import QLR_DCP, NetnsCase, run_tests_as_root  # noqa: E402

DEVICE_IP = "10.9.0.50"
# The recorded device's records (real-device-rpc.pcap).
RECORDED = {"mac": "02:00:00:00:bb:01", "ip": DEVICE_IP, "netmask": "255.255.255.0",
            "vendor_id": 0x0493,
            "im": {"order_id": "12345 Abcdefghijk", "serial_number": "007",
                   "hardware_revision": 3, "software_revision": "V0.2.0", "profile_id": 0x1234,
                   "profile_specific_type": 0x5678, "im_version": "1.1", "im_supported": 0x000E,
                   "tag_function": "my function", "tag_location": "my location",
                   "installation_date": "2022-03-01 10:03", "descriptor": "my descriptor"}}
RECORDED_ANSWER = {"vendor_id": 1171, "order_id": "12345 Abcdefghijk", "serial_number": "007",
                   "hardware_revision": 3, "software_revision": "V0.2.0", "revision_counter": 0,
                   "profile_id": 4660, "profile_specific_type": 22136, "im_version": "1.1",
                   "im_supported": 14, "tag_function": "my function",
                   "tag_location": "my location", "installation_date": "2022-03-01 10:03",
                   "descriptor": "my descriptor"}
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
          "--bounding-set=-all"]


def arguments(interface="qveth-a", ip=DEVICE_IP):
    return json.dumps({"interface": interface, "ip": ip})


class ReadIdentification(NetnsCase):
    def setUp(self):
        super().setUp()
        # A copy of the tool that the unprivileged user may run, without file capabilities.
        self.tool = os.path.join(self.tmp.name, "quillora-dcp")
        shutil.copy(QLR_DCP, self.tool)
        os.chmod(self.tmp.name, 0o755)

    def start(self, device=RECORDED, behaviour=None):
        self.start_simulator(device, behaviour=behaviour, extra=["--rpc"])

    def stop_simulator(self):
        """Ends the simulator, which writes its state file a last time."""
        self.sim.terminate()
        self.sim.wait(10)

    def read(self, interface="qveth-a", ip=DEVICE_IP):
        """Runs the tool as nobody in namespace a: (exit status, stdout, stderr, seconds)."""
        start = time.monotonic()
        res = self.pair.run("a", NOBODY + [self.tool, "read_identification",
                                           arguments(interface, ip)],
                            capture_output=True, text=True, timeout=30)
        return res.returncode, res.stdout, res.stderr, time.monotonic() - start

    def assertRejected(self, text, **kw):
        code, out, err, seconds = self.read(**kw)
        self.assertEqual((code, out, err), (1, "", json.dumps(text) + "\n"))
        return seconds

    def test_reads_the_recorded_records_without_privilege(self):
        self.start()
        code, out, err, seconds = self.read()
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(list(json.loads(out).items()), list(RECORDED_ANSWER.items()))
        self.assertLess(seconds, 3.0)
        self.stop_simulator()
        self.assertEqual(self.state()["counters"]["rpc"], 4)

    def test_only_the_records_the_device_supports(self):
        device = dict(RECORDED, im=dict(RECORDED["im"], im_supported=0x0004))
        self.start(device)
        code, out, _, _ = self.read()
        answer = json.loads(out)
        self.assertEqual(code, 0)
        self.assertEqual((answer["tag_function"], answer["installation_date"],
                          answer["descriptor"]), ("", "2022-03-01 10:03", ""))

    def test_hostile_texts_are_cleaned(self):
        # Leading NULs, a bidi override, bytes that are not UTF-8, blanks and tabs at the end.
        device = dict(RECORDED, im=dict(RECORDED["im"], order_id_hex="0000e280ae41ff2009",
                                        serial_number_hex="3c623e0d0a"))
        self.start(device)
        code, out, _, _ = self.read()
        answer = json.loads(out)
        self.assertEqual(code, 0)
        self.assertEqual(answer["order_id"], "\u202eA\ufffd")
        self.assertEqual(answer["serial_number"], "<b>")

    def test_silent_device_and_refusals_give_their_texts(self):
        cases = [
            ({"rpc_silent": True}, "Read identification failed: No response received"),
            ({"rpc_error": "de80b00a"},
             "Read identification failed: PNIO error status: error code 0xDE, error decode "
             "0x80, error code 1 0xB0, error code 2 0x0A"),
            ({"rpc_error": {"0xAFF3": "df80a907"}},
             "Read identification failed: PNIO error status: error code 0xDF, error decode "
             "0x80, error code 1 0xA9, error code 2 0x07"),
            ({"rpc_empty": True},
             "Read identification failed: The device answered with an empty body (no PNIO "
             "status)"),
        ]
        for behaviour, text in cases:
            with self.subTest(behaviour=behaviour):
                self.start(behaviour=behaviour)
                seconds = self.assertRejected(text)
                self.stop_simulator()
                if behaviour.get("rpc_silent"):
                    self.assertEqual(self.state()["counters"]["rpc"], 4)  # sent four times
                    self.assertGreater(seconds, 3.5)
                    self.assertLess(seconds, 9.5)  # before the command's 10 s limit

    def test_the_request_leaves_on_the_named_interface(self):
        self.start()
        # A second link in the device's subnet that leads nowhere (its far end has no address),
        # and an interface without an address.
        for argv in (["ip", "link", "add", "qside0", "type", "veth", "peer", "name", "qside1"],
                     ["ip", "addr", "add", "10.9.0.2/24", "dev", "qside0"],
                     ["ip", "link", "set", "qside0", "up"],
                     ["ip", "link", "set", "qside1", "up"]):
            self.pair.run("a", argv, check=True)
        self.assertRejected("Read identification failed: No response received",
                            interface="qside0")
        self.assertRejected("Read identification failed: Interface qside1 has no IPv4 address",
                            interface="qside1")
        self.assertRejected("Read identification failed: No interface named qnone",
                            interface="qnone")
        self.assertEqual(self.read()[0], 0)

    def test_an_address_nobody_holds_is_no_response(self):
        # No neighbour answers for it: the kernel's unreachable errors are no verdict of their own.
        self.start()
        seconds = self.assertRejected("Read identification failed: No response received",
                                      ip="10.9.0.77")
        self.assertLess(seconds, 9.5)

    def test_invalid_addresses_are_refused_before_sending(self):
        for ip in ("10.9.0", "10.9.0.256", "0.0.0.0", "127.0.0.1", "224.0.0.1",
                   "255.255.255.255", " 10.9.0.50"):
            with self.subTest(ip=ip):
                self.assertRejected("Read identification failed: Invalid IP address", ip=ip)

    @unittest.skipUnless(shutil.which("tshark"), "tshark is not installed")
    def test_tshark_dissects_every_datagram_sent(self):
        self.start()
        capture = os.path.join(self.tmp.name, "read.pcap")
        dumper = self.pair.popen("a", ["tshark", "-q", "-i", "qveth-a", "-w", capture,
                                       "-f", "udp port 34964"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + 10
            while not os.path.exists(capture) and time.monotonic() < deadline:
                time.sleep(0.05)
            time.sleep(0.5)
            self.assertEqual(self.read()[0], 0)
            time.sleep(0.5)
        finally:
            dumper.terminate()
            dumper.wait(10)
        dissected = subprocess.run(
            ["tshark", "-r", capture, "-Y", "udp.dstport == 34964", "-T", "fields",
             "-e", "frame.protocols", "-e", "_ws.malformed", "-e", "_ws.expert.severity",
             "-e", "pn_io.index"],
            capture_output=True, text=True, check=True).stdout.splitlines()
        self.assertEqual(len(dissected), 4, dissected)
        indexes = []
        for line in dissected:
            protocols, malformed, severity, index = (line.split("\t") + ["", "", "", ""])[:4]
            self.assertTrue(protocols.endswith("udp:dcerpc"), line)
            self.assertEqual(malformed, "", line)
            self.assertEqual(severity, "", line)
            indexes.append(index)
        self.assertEqual(indexes, ["0xaff0", "0xaff1", "0xaff2", "0xaff3"])


if __name__ == "__main__":
    run_tests_as_root({"QLR_DCP": QLR_DCP})
