#!/usr/bin/env python3
"""The raw-channel helper on a link: the window's command path (window_path_driver, the
window's handler and helper client without the window) runs as a user holding no capability;
quillora-dcp serve, started by it, holds cap_net_raw alone. Inside two network namespaces joined
by a veth pair, against the device simulator.

Needs root (exits 77, "skipped", without it), $QLR_DCP and $QLR_WINDOW_PATH_DRIVER.
"""

import json
import os
import shutil
import signal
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
NOBODY = "65534"
CAP_NET_RAW = 1 << 13
DEVICES = [{"mac": "02:00:00:00:00:%02x" % n, "name": "plc-%d" % n} for n in (1, 2, 3)]


def capabilities(pid):
    """CapPrm and CapEff of a process."""
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("CapPrm", "CapEff"):
                fields[key] = int(value, 16)
    return fields["CapPrm"], fields["CapEff"]


def gone(pid, timeout=5.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().split(") ")[1].startswith("Z"):
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.02)
    return False


class HelperOnLink(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Copies that the unprivileged user can reach, the helper's with the capability.
        cls.programs = tempfile.mkdtemp(prefix="qlr-helper-")
        os.chmod(cls.programs, 0o755)
        cls.helper = os.path.join(cls.programs, "quillora-dcp")
        cls.driver = os.path.join(cls.programs, "window_path_driver")
        shutil.copy(os.environ["QLR_DCP"], cls.helper)
        shutil.copy(os.environ["QLR_WINDOW_PATH_DRIVER"], cls.driver)
        res = subprocess.run(["setcap", "cap_net_raw+ep", cls.helper], capture_output=True, text=True)
        if res.returncode != 0:
            shutil.rmtree(cls.programs)
            raise unittest.SkipTest("this file system holds no file capabilities: " + res.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.programs)

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="qlr-helper-link-")
        self.pair = VethPair(mac_a="02:00:00:00:aa:01", tag=self.id().rsplit(".", 1)[-1][:12])
        self.pair.__enter__()
        ready = os.path.join(self.tmp.name, "ready")
        self.state_file = os.path.join(self.tmp.name, "state.json")
        argv = ["python3", DEVSIM, "--iface", self.pair.if_b, "--ready-file", ready,
                "--state-file", self.state_file, "--lifetime", "120"]
        for device in DEVICES:
            argv += ["--device", json.dumps(device)]
        sim = self.pair.popen("b", argv)
        self.assertTrue(wait_for_file(ready, 15, sim), "the simulator did not start")
        self.window = self.start_window(self.helper)
        self.pushed = []

    def tearDown(self):
        self.stop_window()
        self.pair.__exit__(None, None, None)
        self.tmp.cleanup()

    def stop_window(self):
        self.window.kill()
        self.window.wait()
        for stream in (self.window.stdin, self.window.stdout):
            if not stream.closed:
                stream.close()

    def start_window(self, helper):
        """The window's command path as user nobody, with no capability and no groups."""
        return self.pair.popen("a", ["setpriv", "--reuid", NOBODY, "--regid", NOBODY, "--clear-groups",
                                     self.driver, helper],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def ask(self, line):
        self.window.stdin.write(line + "\n")
        self.window.stdin.flush()
        while True:
            answer = json.loads(self.window.stdout.readline())
            if not (isinstance(answer, dict) and "push" in answer):
                return answer
            self.pushed.append(answer["push"])

    def next_push(self):
        """The next message the window's watch pushed to the page."""
        if self.pushed:
            return self.pushed.pop(0)
        line = self.window.stdout.readline()
        self.assertTrue(line, "the window's output ended")
        return json.loads(line)["push"]

    def call(self, command, **arguments):
        return self.ask("%s %s" % (command, json.dumps(arguments)))

    def helper_pid(self):
        return int(self.ask("helper_pid"))

    def scanned_macs(self, answer):
        self.assertTrue(answer["resolved"], answer)
        return sorted(d["mac"] for d in answer["value"])

    def test_scan_and_combined_set_through_the_helper_with_no_capability_in_the_window(self):
        self.assertEqual(self.helper_pid(), 0, "the helper starts on first need")
        self.assertEqual(capabilities(self.window.pid), (0, 0))  # it answered: it is the driver
        interfaces = self.call("get_interfaces")
        self.assertIn(self.pair.if_a, [i["name"] for i in interfaces["value"]])
        self.assertEqual(self.helper_pid(), 0, "the interface listing runs in the window")

        self.assertEqual(self.scanned_macs(self.call("scan_devices", interface=self.pair.if_a)),
                         [d["mac"] for d in DEVICES])
        helper = self.helper_pid()
        self.assertGreater(helper, 0)
        # The helper holds cap_net_raw alone, and outside the moments a channel opens not even
        # that in its effective set; it got no environment.
        self.assertEqual(capabilities(helper), (CAP_NET_RAW, 0))
        with open("/proc/%d/environ" % helper, "rb") as f:
            self.assertEqual(f.read(), b"")

        verdict = self.call("set_name_and_ip_configuration", interface=self.pair.if_a,
                            mac=DEVICES[1]["mac"], name="renamed-by-helper", ip="10.9.0.42",
                            netmask="255.255.255.0", gateway="0.0.0.0")
        self.assertEqual(verdict["resolved"], True, verdict)
        self.assertEqual(verdict["value"], "Set successful")
        with open(self.state_file) as f:
            device = json.load(f)["devices"][1]
        self.assertEqual((device["name"], device["ip"]), ("renamed-by-helper", "10.9.0.42"))
        self.assertEqual(self.helper_pid(), helper, "one helper serves call after call")

        # The window's standard input closes: the driver ends, and the helper with it.
        self.window.stdin.close()
        self.assertEqual(self.window.wait(10), 0)
        self.assertTrue(gone(helper), "no helper is left behind")

    def test_a_helper_killed_during_a_scan_fails_that_scan_and_the_next_scan_works(self):
        self.call("scan_devices", interface=self.pair.if_a)
        first = self.helper_pid()
        self.window.stdin.write("scan_devices %s\n" % json.dumps({"interface": self.pair.if_a}))
        self.window.stdin.flush()
        time.sleep(0.5)  # inside the 2-second window
        os.kill(first, signal.SIGKILL)
        answer = json.loads(self.window.stdout.readline())
        self.assertEqual(answer["resolved"], False)
        self.assertEqual(answer["value"],
                         "Scan failed: %s ended: killed by signal 9 (SIGKILL)" % self.helper)
        self.assertLess(answer["seconds"], 1.5, "the scan fails when the helper dies, not at its end")

        self.assertEqual(self.scanned_macs(self.call("scan_devices", interface=self.pair.if_a)),
                         [d["mac"] for d in DEVICES])
        self.assertNotIn(self.helper_pid(), (0, first))

    def test_the_window_watches_the_link_through_the_helper_until_stopped_or_the_helper_dies(self):
        started = self.call("watch_devices", interface=self.pair.if_a, interval_s=2)
        self.assertEqual(started["value"], {"watch": 1}, started)
        appeared = [self.next_push() for _ in DEVICES]
        self.assertEqual(capabilities(self.helper_pid()), (CAP_NET_RAW, 0), "the watch runs in the helper")
        for message in appeared:
            self.assertEqual((message["watch"], message["event"]["event"]), (1, "appeared"), message)
        self.assertEqual(sorted(m["event"]["device"]["mac"] for m in appeared),
                         [d["mac"] for d in DEVICES])
        self.assertEqual(self.call("watch_devices", interface=self.pair.if_a)["value"],
                         "A watch is already running")
        # The Sets go on beside the watch, on the same helper, and the watch sees their effect.
        verdict = self.call("set_name_of_station", interface=self.pair.if_a, mac=DEVICES[2]["mac"],
                            name="named-while-watching")
        self.assertEqual(verdict["value"], True, verdict)
        changed = self.next_push()["event"]
        self.assertEqual((changed["event"], changed["before"]["nameofstation"],
                          changed["device"]["nameofstation"]),
                         ("changed", DEVICES[2]["name"], "named-while-watching"))
        self.assertEqual(self.call("stop_watch")["resolved"], True)
        self.assertEqual(self.next_push(), {"watch": 1, "end": None})

        self.assertEqual(self.call("watch_devices", interface=self.pair.if_a)["value"], {"watch": 2})
        self.assertEqual(self.next_push()["event"]["event"], "appeared")
        os.kill(self.helper_pid(), signal.SIGKILL)
        while True:
            message = self.next_push()
            if "end" in message:
                break
        self.assertEqual(message, {"watch": 2, "end": "Scan failed: %s ended: killed by signal 9 (SIGKILL)"
                                   % self.helper})
        self.assertEqual(self.helper_pid(), 0)

    def test_the_helper_ends_when_the_window_dies(self):
        self.call("scan_devices", interface=self.pair.if_a)
        helper = self.helper_pid()
        self.stop_window()
        self.assertTrue(gone(helper), "the kernel ends the helper with its parent")

    def test_a_user_who_may_not_run_the_helper_gets_the_scans_failure_text(self):
        private = os.path.join(self.tmp.name, "private")
        os.makedirs(private)
        helper = os.path.join(private, "quillora-dcp")
        shutil.copy(self.helper, helper)
        os.chmod(helper, 0o750)  # root's group only, as the package keeps it
        os.chmod(self.tmp.name, 0o755)
        os.chmod(private, 0o755)
        self.stop_window()
        self.window = self.start_window(helper)
        answer = self.call("scan_devices", interface=self.pair.if_a)
        self.assertEqual(answer, {"resolved": False, "seconds": answer["seconds"],
                                  "value": "Scan failed: cannot start %s: Permission denied" % helper})
        with open(self.state_file) as f:
            self.assertEqual(json.load(f)["counters"]["identify"], 0)


if __name__ == "__main__":
    run_tests_as_root({"QLR_DCP": os.environ.get("QLR_DCP", ""),
                       "QLR_WINDOW_PATH_DRIVER": os.environ.get("QLR_WINDOW_PATH_DRIVER", "")})
