#!/usr/bin/env python3
"""A plan applied to simulated devices on a link: the page's plan modules (parsing, checks,
matching, the four-at-a-time runner) driven under Node by plan_run.mjs, whose bridge runs
quillora-dcp for each command, inside two network namespaces joined by a veth pair.

Needs root (exits 77 without it), node and the built tool in $QLR_DCP.
"""

import json
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "netns"))

from nsharness import VethPair, run_tests_as_root, wait_for_file  # noqa: E402

DEVSIM = os.path.join(ROOT, "tests", "devsim", "devsim.py")
DRIVER = os.path.join(HERE, "plan_run.mjs")
QLR_DCP = os.environ.get("QLR_DCP", "")
NODE = os.environ.get("QLR_NODE", "node")
HEADER = "\ufeffMAC address;Name;IP address;Netmask;Gateway;Device family\r\n"


def generated_mac(number):
    """The MAC devsim gives its generated device number `number` (prefix 02:00:00)."""
    return "02:00:00:%02x:%02x:%02x" % ((number >> 16) & 255, (number >> 8) & 255, number & 255)


def planned(number):
    return {"mac": generated_mac(number), "name": "line-%03d" % number,
            "ip": "10.20.%d.%d" % (number // 200, number % 200 + 1),
            "netmask": "255.255.0.0", "gateway": "0.0.0.0"}


def plan_text(rows):
    return HEADER + "".join("%s;%s;%s;%s;%s;x\r\n" % (r["mac"], r["name"], r["ip"], r["netmask"],
                                                     r["gateway"]) for r in rows)


class PlanOnLink(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="qlr-plan-")
        self.pair = VethPair(mac_a="02:00:00:00:aa:01", ip_a="10.9.0.1/24",
                             tag=self.id().rsplit(".", 1)[-1][:12])
        self.pair.__enter__()

    def tearDown(self):
        self.pair.__exit__(None, None, None)
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def start_simulator(self, count, devices=(), behaviour=None):
        argv = ["python3", DEVSIM, "--iface", self.pair.if_b, "--count", str(count),
                "--ready-file", self.path("ready"), "--state-file", self.path("state.json"),
                "--lifetime", "300"]
        for device in devices:
            argv += ["--device", json.dumps(device)]
        if behaviour:
            argv += ["--behaviour", json.dumps(behaviour)]
        self.sim = self.pair.popen("b", argv)
        self.assertTrue(wait_for_file(self.path("ready"), 15, self.sim), "the simulator did not start")

    def state(self):
        with open(self.path("state.json")) as fh:
            return json.load(fh)

    def apply(self, rows, *options):
        with open(self.path("plan.csv"), "w", encoding="utf-8", newline="") as fh:
            fh.write(plan_text(rows))
        res = self.pair.run("a", [NODE, DRIVER, "--dcp", QLR_DCP, "--iface", self.pair.if_a,
                                  "--plan", self.path("plan.csv"), *options],
                            capture_output=True, text=True, timeout=240)
        self.assertEqual(res.returncode, 0, res.stderr)
        return json.loads(res.stdout)

    def test_a_plan_changes_exactly_its_devices_and_reports_a_refusal_and_a_silence(self):
        refusing = {"mac": "02:00:00:00:10:01", "name": "old-refusing", "ip": "192.168.5.1",
                    "netmask": "255.255.0.0", "behaviour": {"set_error": {"2/2": 3}}}
        silent = {"mac": "02:00:00:00:10:02", "name": "old-silent", "ip": "192.168.5.2",
                  "netmask": "255.255.0.0", "behaviour": {"silent_set": True}}
        self.start_simulator(30, [refusing, silent])
        before = {d["mac"]: d for d in self.state()["devices"]}
        rows = [planned(n) for n in range(1, 21)]
        rows.append(dict(planned(40), mac="02:00:00:00:20:00"))  # not on the link
        # Already as planned: no Set is sent.
        rows.append({"mac": generated_mac(25), "name": "dev-25", "ip": "192.168.0.34",
                     "netmask": "255.255.0.0", "gateway": "0.0.0.0"})
        rows.append(dict(planned(50), mac=refusing["mac"]))
        rows.append(dict(planned(51), mac=silent["mac"]))

        report = self.apply(rows)

        self.assertEqual(report["scanned"], 32)
        self.assertEqual(report["states"]["02:00:00:00:20:00"], "unmatched")
        self.assertEqual(report["states"][generated_mac(25)], "unchanged")
        verdicts = {mac: result["verdict"] for mac, result in report["results"].items()}
        expected = {row["mac"]: "Set successful" for row in rows[:20]}
        expected[refusing["mac"]] = "Failed to set name of the station"
        expected[silent["mac"]] = "No response received"
        self.assertEqual(verdicts, expected)
        self.assertEqual(report["progress"], {"done": 22, "total": 22})
        self.assertEqual(report["maxInFlight"], 4)

        state = self.state()
        self.assertEqual(state["counters"]["set"], 22)
        after = {d["mac"]: d for d in state["devices"]}
        for row in rows[:20]:
            self.assertEqual([after[row["mac"]][k] for k in ("name", "ip", "netmask", "gateway")],
                             [row["name"], row["ip"], row["netmask"], row["gateway"]])
        planned_macs = {row["mac"] for row in rows[:20]} | {refusing["mac"], silent["mac"]}
        for mac, device in before.items():
            if mac not in planned_macs:
                self.assertEqual(after[mac], device, mac)
        # The refused name stays; the address block of the same Set is applied.
        self.assertEqual((after[refusing["mac"]]["name"], after[refusing["mac"]]["ip"]),
                         ("old-refusing", planned(50)["ip"]))
        self.assertEqual(after[silent["mac"]]["name"], planned(51)["name"])

    def test_cancel_sends_no_new_request_and_lets_those_in_flight_finish(self):
        self.start_simulator(20, behaviour={"set_delay_ms": 300})
        before = {d["mac"]: d for d in self.state()["devices"]}
        rows = [planned(n) for n in range(1, 21)]

        report = self.apply(rows, "--cancel-after", "1")

        results = [report["results"][row["mac"]] for row in rows]
        self.assertEqual([r["status"] for r in results], ["done"] * 4 + ["not-sent"] * 16)
        self.assertTrue(all(r["verdict"] == "Set successful" for r in results[:4]))
        self.assertEqual(report["progress"], {"done": 4, "total": 20})
        state = self.state()
        self.assertEqual(state["counters"]["set"], 4)
        after = {d["mac"]: d for d in state["devices"]}
        for row in rows[4:]:
            self.assertEqual(after[row["mac"]], before[row["mac"]])


if __name__ == "__main__":
    run_tests_as_root({"QLR_DCP": QLR_DCP})
