#!/usr/bin/env python3
"""read_topology through quillora-dcp on a veth link, run as an unprivileged user, against the
device simulator answering the port records (PDRealData, PDPortDataReal) of a line of devices
whose neighbours the test sets (see test_quillora_dcp_netns.py for the namespaces)."""

import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_quillora_dcp_netns import QLR_DCP, NetnsCase, run_tests_as_root  # noqa: E402
from test_read_identification_on_link import NOBODY  # noqa: E402

REFUSAL = ("Read topology failed: PNIO error status: error code 0xDE, error decode 0x80, "
           "error code 1 0xB0, error code 2 0x0A")


def peer(station, port, number):
    return {"port_id": port, "chassis_id": station, "mac": "02:00:00:00:0a:%02x" % number}


def line(count):
    """Devices line-1 ... line-<count>, port-002 of each cabled to port-001 of the next."""
    devices = []
    for n in range(1, count + 1):
        first = [peer("line-%d" % (n - 1), "port-002", n - 1)] if n > 1 else []
        second = [peer("line-%d" % (n + 1), "port-001", n + 1)] if n < count else []
        devices.append({"mac": "02:00:00:00:0a:%02x" % n, "name": "line-%d" % n,
                        "ip": "10.9.0.%d" % (50 + n), "netmask": "255.255.255.0",
                        "ports": [{"port_id": "port-001", "peers": first},
                                  {"port_id": "port-002", "peers": second}]})
    return devices


def answer_of(device):
    return {"ports": [{"subslot": 0x8001 + i, "port_id": port["port_id"],
                       "peers": port["peers"], "mau_type": 0, "link": "up"}
                      for i, port in enumerate(device["ports"])]}


class ReadTopology(NetnsCase):
    def setUp(self):
        super().setUp()
        # A copy of the tool that the unprivileged user may run, without file capabilities.
        self.tool = os.path.join(self.tmp.name, "quillora-dcp")
        shutil.copy(QLR_DCP, self.tool)
        os.chmod(self.tmp.name, 0o755)

    def read(self, ip):
        res = self.pair.run("a", NOBODY + [self.tool, "read_topology",
                                           json.dumps({"interface": "qveth-a", "ip": ip})],
                            capture_output=True, text=True, timeout=30)
        return res.returncode, res.stdout, res.stderr

    def test_a_line_gives_every_devices_neighbours(self):
        devices = line(4)
        self.start_simulator(*devices, extra=["--rpc"])
        for device in devices:
            with self.subTest(device=device["name"]):
                code, out, err = self.read(device["ip"])
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(json.loads(out), answer_of(device))
                self.assertEqual(list(json.loads(out)["ports"][0]),
                                 ["subslot", "port_id", "peers", "mau_type", "link"])

    def test_hostile_neighbour_names_are_cleaned(self):
        device = line(1)[0]
        device["ports"][0]["peers"] = [{"port_id": "\u00a0port-009\t", "chassis_id": "x" * 255,
                                        "mac": "02:00:00:00:0A:FF"}]
        self.start_simulator(device, extra=["--rpc"])
        code, out, _ = self.read(device["ip"])
        self.assertEqual(code, 0)
        self.assertEqual(json.loads(out)["ports"][0]["peers"],
                         [{"port_id": "port-009", "chassis_id": "x" * 255,
                           "mac": "02:00:00:00:0a:ff"}])

    def test_refusing_and_silent_devices_give_their_texts(self):
        devices = line(3)
        del devices[0]["ports"]  # holds no port records: refuses both reads
        devices[1]["behaviour"] = {"rpc_error": "de80b00a"}
        devices[2]["behaviour"] = {"rpc_silent": True}
        self.start_simulator(*devices, extra=["--rpc"])
        self.assertEqual(self.read(devices[0]["ip"]), (1, "", json.dumps(REFUSAL) + "\n"))
        self.assertEqual(self.read(devices[1]["ip"]), (1, "", json.dumps(REFUSAL) + "\n"))
        self.assertEqual(self.read(devices[2]["ip"]),
                         (1, "", json.dumps("Read topology failed: No response received") + "\n"))


if __name__ == "__main__":
    run_tests_as_root({"QLR_DCP": QLR_DCP})
