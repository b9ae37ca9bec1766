#!/usr/bin/env python3
"""quillora-dcp end to end: the command handler on the real engine, inside two network
namespaces joined by a veth pair (tests/netns), against the device simulator (tests/devsim).

Needs root (exits 77, "skipped", without it) and the built tool in $QLR_DCP. Nothing here
touches the host's interfaces: every frame stays on the veth pair.
"""

import json
import os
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
MAC_A = "02:00:00:00:aa:01"
FAMILY = "Quillora DevSim"

# Identify answers come (last two MAC bytes mod 128) x 10 ms after the request: B, A, C.
DEV_A = {"mac": "02:00:00:00:00:05", "name": "plc-a", "ip": "10.9.0.20",
         "netmask": "255.255.255.0", "gateway": "10.9.0.1"}
DEV_B = {"mac": "02:00:00:00:00:01", "name": "plc-bb", "ip": "10.9.0.21",
         "netmask": "255.255.255.0", "gateway": "0.0.0.0"}
DEV_C = {"mac": "02:00:00:00:00:0a"}  # fresh: no name, no address


def device_json(device):
    """The SerializableDevice text the page receives for a simulated device."""
    return ('{"mac":"%s","nameofstation":"%s","ip":"%s","netmask":"%s","gateway":"%s",'
            '"family":"%s"}' % (device["mac"], device.get("name", ""), device.get("ip", "0.0.0.0"),
                                device.get("netmask", "0.0.0.0"), device.get("gateway", "0.0.0.0"),
                                FAMILY))


class NetnsCase(unittest.TestCase):
    """One veth pair per test: the tool runs in namespace a, the simulator in b."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="qlr-dcp-")
        self.pair = VethPair(mac_a=MAC_A, ip_a="10.9.0.1/24", tag=self.id().rsplit(".", 1)[-1][:12])
        self.pair.__enter__()
        self.sim = None

    def tearDown(self):
        self.pair.__exit__(None, None, None)
        self.tmp.cleanup()

    def start_simulator(self, *devices, behaviour=None, extra=()):
        ready = os.path.join(self.tmp.name, "ready")
        self.state_file = os.path.join(self.tmp.name, "state.json")
        argv = ["python3", DEVSIM, "--iface", self.pair.if_b, "--ready-file", ready,
                "--state-file", self.state_file, "--lifetime", "120"]
        for device in devices:
            argv += ["--device", json.dumps(device)]
        if behaviour:
            argv += ["--behaviour", json.dumps(behaviour)]
        self.sim = self.pair.popen("b", argv + list(extra))
        self.assertTrue(wait_for_file(ready, 15, self.sim), "the simulator did not start")

    def state(self):
        with open(self.state_file) as fh:
            return json.load(fh)

    def dcp(self, *words, timeout=30):
        """Runs quillora-dcp in namespace a: (exit status, stdout, stderr, seconds)."""
        start = time.monotonic()
        res = self.pair.run("a", [QLR_DCP, *words], capture_output=True, text=True,
                            timeout=timeout)
        return res.returncode, res.stdout, res.stderr, time.monotonic() - start

    def assertResolves(self, expected_stdout, *words):
        code, out, err, seconds = self.dcp(*words)
        self.assertEqual((code, out, err), (0, expected_stdout + "\n", ""))
        return seconds

    def assertRejects(self, expected_stderr, *words):
        code, out, err, seconds = self.dcp(*words)
        self.assertEqual((code, out, err), (1, "", expected_stderr + "\n"))
        return seconds


class GetInterfaces(NetnsCase):
    def test_lists_the_veth_with_mac_and_addresses_and_no_loopback(self):
        self.assertResolves('[{"name":"qveth-a","description":"","mac":"%s","ips":["10.9.0.1/24"]}]'
                            % MAC_A, "get_interfaces")

    def test_lists_two_addresses_in_order_and_an_interface_without_address(self):
        self.pair.run("a", ["ip", "addr", "add", "10.10.0.7/16", "dev", "qveth-a"], check=True)
        self.pair.run("a", ["ip", "link", "add", "qbr0", "address", "02:00:00:00:bb:01",
                            "type", "bridge"], check=True)
        self.assertResolves(
            '[{"name":"qveth-a","description":"","mac":"%s","ips":["10.9.0.1/24","10.10.0.7/16"]},'
            '{"name":"qbr0","description":"","mac":"02:00:00:00:bb:01","ips":[]}]' % MAC_A,
            "get_interfaces", '{"ignored":1}')


class ScanDevices(NetnsCase):
    def test_lists_every_device_in_arrival_order(self):
        self.start_simulator(DEV_A, DEV_B, DEV_C)
        seconds = self.assertResolves(
            "[%s,%s,%s]" % (device_json(DEV_B), device_json(DEV_A), device_json(DEV_C)),
            "scan_devices", '{"interface":"qveth-a"}')
        self.assertGreater(seconds, 1.9)  # the 2 s collection window
        self.assertLess(seconds, 6.0)

    def test_a_link_without_devices_gives_an_empty_array(self):
        self.assertResolves("[]", "scan_devices", '{"interface":"qveth-a"}')

    def test_an_unknown_interface_fails_and_sends_nothing(self):
        self.start_simulator(DEV_A)
        code, out, err, _ = self.dcp("scan_devices", '{"interface":"nope0"}')
        self.assertEqual((code, out), (1, ""))
        self.assertTrue(err.startswith('"Scan failed: ') and err.endswith('"\n'), err)
        self.assertEqual(self.state()["counters"]["identify"], 0)

    def test_a_missing_argument_is_rejected_and_sends_nothing(self):
        self.start_simulator(DEV_A)
        self.assertRejects('"invalid args `interface` for command `scan_devices`: '
                           'command scan_devices missing required key interface"',
                           "scan_devices", '{"iface":"qveth-a"}')
        self.assertEqual(self.state()["counters"]["identify"], 0)


class SetCommands(NetnsCase):
    def set_arguments(self, mac=DEV_A["mac"], **changes):
        arguments = {"interface": "qveth-a", "mac": mac, "name": "plc-new", "ip": "10.9.0.30",
                     "netmask": "255.255.255.0", "gateway": "10.9.0.1"}
        arguments.update(changes)
        return json.dumps(arguments)

    def test_name_and_ip_configuration_changes_the_device(self):
        self.start_simulator(DEV_A, DEV_B)
        seconds = self.assertResolves('"Set successful"', "set_name_and_ip_configuration",
                                      self.set_arguments())
        self.assertLess(seconds, 3.0)
        device = self.state()["devices"][0]
        self.assertEqual((device["name"], device["ip"], device["netmask"], device["gateway"]),
                         ("plc-new", "10.9.0.30", "255.255.255.0", "10.9.0.1"))
        changed = dict(DEV_A, name="plc-new", ip="10.9.0.30")
        self.assertResolves("[%s,%s]" % (device_json(DEV_B), device_json(changed)),
                            "scan_devices", '{"interface":"qveth-a"}')

    def test_a_refused_name_gives_the_devices_verdict(self):
        self.start_simulator(dict(DEV_A, behaviour={"set_error": {"2/2": 3}}))
        self.assertResolves('"Failed to set name of the station"', "set_name_and_ip_configuration",
                            self.set_arguments())

    def test_a_silent_device_resolves_with_no_response(self):
        self.start_simulator(dict(DEV_A, behaviour={"silent_set": True}))
        seconds = self.assertResolves('"No response received"', "set_name_and_ip_configuration",
                                      self.set_arguments())
        self.assertGreater(seconds, 1.9)
        self.assertLess(seconds, 6.0)

    def test_single_sets_resolve_true_when_the_device_confirms(self):
        self.start_simulator(DEV_A)
        self.assertResolves("true", "set_ip", self.set_arguments(ip="10.9.0.40"))
        self.assertResolves("true", "set_name_of_station", self.set_arguments(name="plc-z"))
        device = self.state()["devices"][0]
        self.assertEqual((device["name"], device["ip"]), ("plc-z", "10.9.0.40"))

    def test_single_sets_resolve_false_when_the_device_refuses(self):
        self.start_simulator(dict(DEV_A, behaviour={"set_error": 3}))
        self.assertResolves("false", "set_ip", self.set_arguments())
        self.assertResolves("false", "set_name_of_station", self.set_arguments())

    def test_fatal_engine_errors_are_thread_panicked_and_send_nothing(self):
        self.start_simulator(DEV_A)
        self.assertRejects('"Thread panicked"', "set_ip", self.set_arguments(interface="nope0"))
        self.assertRejects('"Thread panicked"', "set_name_of_station",
                           self.set_arguments(mac="not a mac"))
        self.assertRejects('"Thread panicked"', "set_name_and_ip_configuration",
                           self.set_arguments(interface="nope0"))
        self.assertEqual(self.state()["counters"]["set"], 0)


if __name__ == "__main__":
    run_tests_as_root({"QLR_DCP": QLR_DCP})
