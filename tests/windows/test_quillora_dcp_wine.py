#!/usr/bin/env python3
"""quillora-dcp.exe under Wine, in a network namespace of its own (one veth end, so that the
interface list is known): the executable's imports, the interface list, commands without Npcap,
a wpcap.dll planted beside the program and in the current folder, and scans and Sets through a
stand-in wpcap.dll in Npcap's folder that answers from a canned capture (it sends nothing).

Environment: QLR_DCP_EXE, QLR_FAKE_WPCAP, QLR_WINE, QLR_OBJDUMP, QLR_FIXTURES, QLR_WORK_DIR, and
QLR_WINDOWS_ZIP (scripts/package-windows' zip, checked to hold the very executable tested here
when it exists).
Needs root (network namespaces); exits 77 without it."""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "netns"))
from nsharness import VethPair  # noqa: E402

EXE = os.environ.get("QLR_DCP_EXE", "")
FAKE_WPCAP = os.environ.get("QLR_FAKE_WPCAP", "")
WINE = os.environ.get("QLR_WINE", "")
OBJDUMP = os.environ.get("QLR_OBJDUMP", "")
FIXTURES = os.environ.get("QLR_FIXTURES", "")
WORK = os.environ.get("QLR_WORK_DIR", "")
ZIP = os.environ.get("QLR_WINDOWS_ZIP", "")

OWN_MAC = "02:00:00:00:aa:01"
NOT_INSTALLED = "Npcap is not installed"
# Windows' own DLLs that it always takes from its system folder (its KnownDLLs): an import of
# any other DLL would be looked for beside the program first, where one could be planted.
KNOWN_DLLS = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll", "advapi32.dll", "user32.dll",
              "ole32.dll", "shell32.dll", "gdi32.dll", "rpcrt4.dll", "sechost.dll"}


def pcap_frames(path):
    with open(path, "rb") as capture:
        raw = capture.read()
    frames, at = [], 24
    while at + 16 <= len(raw):
        length = struct.unpack_from("<I", raw, at + 8)[0]
        frames.append(raw[at + 16:at + 16 + length])
        at += 16 + length
    return frames


def write_pcap(path, frames):
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for frame in frames:
            out.write(struct.pack("<IIII", 0, 0, len(frame), len(frame)) + frame)


def from_mac(frame, mac):
    return frame[:6] + bytes.fromhex(mac.replace(":", "")) + frame[12:]


def canned_capture(path):
    """Three devices' Identify answers from the real device's capture ("plc-1" at
    192.168.0.50, "plc-2" at 192.168.0.88, and a fresh one without name or address), given
    three MACs;
    the device 02:..:bb:01 confirms a name, an address and both; 02:..:bb:02 refuses a name."""
    real = pcap_frames(os.path.join(FIXTURES, "real-device-dcp.pcap"))
    frame = lambda number: real[number - 1]  # noqa: E731 (numbered as tshark shows them)
    write_pcap(path, [
        from_mac(frame(28), "02:00:00:00:bb:01"),
        from_mac(frame(36), "02:00:00:00:bb:02"),
        from_mac(frame(80), "02:00:00:00:bb:03"),
        from_mac(frame(34), "02:00:00:00:bb:01"),   # name and IP, both confirmed
        from_mac(frame(26), "02:00:00:00:bb:01"),   # name confirmed
        from_mac(frame(30), "02:00:00:00:bb:01"),   # IP confirmed
        from_mac(frame(38), "02:00:00:00:bb:02"),   # name refused
    ])


class QuilloraDcpUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        cls.prefix = os.path.join(WORK, "prefix")
        cls.capture = os.path.join(WORK, "answers.pcap")
        canned_capture(cls.capture)
        cls.env = dict(os.environ, WINEPREFIX=cls.prefix, WINEDEBUG="-all",
                       WINEDLLOVERRIDES="wpcap,packet=n", HOME=WORK,
                       QLR_FAKE_NPCAP_CAPTURE=cls.capture)
        cls.pair = VethPair(prefix="qlrwin", mac_a=OWN_MAC, ip_a="192.168.0.10/24").up()
        try:
            cls.start_wine()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start_wine(cls):
        # One server for every run, started in the namespace: the interface list is read by a
        # Wine service process that this server starts, and must see the namespace's links.
        server = os.path.join(os.path.dirname(os.path.realpath(WINE)), "wineserver")
        if not os.access(server, os.X_OK):
            server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
        cls.server = server
        os.makedirs(cls.prefix)
        subprocess.run(["ip", "netns", "exec", cls.pair.ns_a, server, "-p"], env=cls.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=60)
        cls.run_exe(["--help"], timeout=300)  # creates the prefix
        # Wine's own wpcap.dll forwards to the host's libpcap: never let it stand in for Npcap.
        system32 = os.path.join(cls.prefix, "drive_c", "windows", "system32")
        for name in os.listdir(system32):
            if name.lower() in ("wpcap.dll", "packet.dll"):
                os.remove(os.path.join(system32, name))
        cls.npcap_dir = os.path.join(system32, "Npcap")

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "server", None):
            subprocess.run([cls.server, "-k"], env=cls.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        cls.pair.down()

    @classmethod
    def run_exe(cls, words, exe=None, cwd=None, timeout=60):
        """Runs the program in the namespace; output goes to files (a pipe would be held open by
        Wine's processes). Returns (status, stdout, stderr) with Windows' line ends undone."""
        out_path, err_path = os.path.join(WORK, "stdout"), os.path.join(WORK, "stderr")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            status = subprocess.run(["ip", "netns", "exec", cls.pair.ns_a, WINE, exe or EXE,
                                     *words], env=cls.env, cwd=cwd or WORK,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    timeout=timeout).returncode
        def read(path):
            with open(path, "rb") as text:
                return text.read().decode("utf-8").replace("\r\n", "\n")
        return status, read(out_path), read(err_path)

    def install_npcap(self, installed):
        shutil.rmtree(self.npcap_dir, ignore_errors=True)
        if installed:
            os.makedirs(self.npcap_dir)
            shutil.copy(FAKE_WPCAP, os.path.join(self.npcap_dir, "wpcap.dll"))

    def interface(self):
        status, out, err = self.run_exe(["get_interfaces"])
        self.assertEqual((status, err), (0, ""))
        return json.loads(out)

    def call(self, command, **arguments):
        return self.run_exe([command, json.dumps(arguments)])

    def test_executable_is_pe32plus_and_imports_only_known_windows_dlls(self):
        dump = subprocess.run([OBJDUMP, "-p", EXE], capture_output=True, text=True,
                              check=True).stdout
        self.assertIn("file format pei-x86-64", dump)
        self.assertRegex(dump, r"Magic\s+020b\s+\(PE32\+\)")
        imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        self.assertTrue(imports)
        self.assertLessEqual(imports, KNOWN_DLLS)

    def test_zip_holds_this_executable_and_its_read_me(self):
        if not os.path.exists(ZIP):
            self.skipTest("no zip: scripts/package-windows makes it")
        with zipfile.ZipFile(ZIP) as archive:
            self.assertEqual(sorted(archive.namelist()), ["README.txt", "quillora-dcp.exe"])
            with open(EXE, "rb") as built:
                self.assertEqual(archive.read("quillora-dcp.exe"), built.read())
            read_me = archive.read("README.txt").decode("utf-8")
        self.assertIn("Npcap is not installed", read_me)
        self.assertIn("https://npcap.com/", read_me)
        self.assertNotIn("@VERSION@", read_me)
        self.assertNotRegex(read_me, r"[^\r]\n")  # Windows line ends throughout

    def test_interface_list_names_capture_devices(self):
        interfaces = self.interface()
        self.assertEqual(len(interfaces), 1, interfaces)  # the veth end; loopback left out
        found = interfaces[0]
        self.assertRegex(found["name"], r"^\\Device\\NPF_\{[0-9A-Fa-f-]{36}\}$")
        self.assertEqual(found["description"], self.pair.if_a)
        self.assertEqual(found["mac"], OWN_MAC)
        self.assertIn("192.168.0.10/24", found["ips"])

    def test_without_npcap_help_and_usage_work_and_raw_commands_name_the_cause(self):
        self.install_npcap(False)
        status, out, err = self.run_exe(["--help"])
        self.assertEqual((status, err), (0, ""))
        self.assertIn("\n  scan_devices ", out)
        status, out, err = self.run_exe(["scan_devices", "{"])
        self.assertEqual((status, out), (2, ""))
        self.assertIn("usage: quillora-dcp", err)

        name = self.interface()[0]["name"]
        for command, prefix in (("scan_devices", "Scan failed: "),
                                ("get_device_details", "Get device details failed: "),
                                ("flash_led", "Flash LED failed: "),
                                ("reset_to_factory", "Reset to factory failed: ")):
            status, out, err = self.call(command, interface=name, mac="02:00:00:00:bb:01")
            self.assertEqual((status, out), (1, ""), command)
            self.assertEqual(json.loads(err), prefix + "Error happened " + NOT_INSTALLED)
        # The Set commands' failure text carries no cause, on every platform.
        status, out, err = self.call("set_name_of_station", interface=name,
                                     mac="02:00:00:00:bb:01", name="plc-9")
        self.assertEqual((status, out, json.loads(err)), (1, "", "Thread panicked"))

    def test_a_planted_wpcap_dll_is_never_loaded(self):
        self.install_npcap(False)
        name = self.interface()[0]["name"]
        planted = os.path.join(WORK, "planted")
        current = os.path.join(WORK, "current")
        for folder in (planted, current):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            for dll in ("wpcap.dll", "Packet.dll"):
                shutil.copy(FAKE_WPCAP, os.path.join(folder, dll))
        exe = shutil.copy(EXE, os.path.join(planted, "quillora-dcp.exe"))
        for program, cwd in ((exe, planted), (EXE, current), (exe, current)):
            status, out, err = self.run_exe(["scan_devices", json.dumps({"interface": name})],
                                            exe=program, cwd=cwd)
            self.assertEqual((status, out), (1, ""), (program, cwd))
            self.assertEqual(json.loads(err), "Scan failed: Error happened " + NOT_INSTALLED)

    def test_with_npcap_scans_and_configures_the_canned_devices(self):
        self.install_npcap(True)
        name = self.interface()[0]["name"]
        status, out, err = self.call("scan_devices", interface=name)
        self.assertEqual((status, err), (0, ""))
        devices = json.loads(out)
        self.assertEqual([(d["mac"], d["nameofstation"], d["ip"]) for d in devices],
                         [("02:00:00:00:bb:01", "plc-1", "192.168.0.50"),
                          ("02:00:00:00:bb:02", "plc-2", "192.168.0.88"),
                          ("02:00:00:00:bb:03", "", "0.0.0.0")])
        self.assertEqual(list(devices[0]), ["mac", "nameofstation", "ip", "netmask", "gateway",
                                            "family"])

        device = dict(interface=name, mac="02:00:00:00:bb:01")
        address = dict(ip="192.168.0.88", netmask="255.255.255.0", gateway="192.168.0.1")
        self.assertEqual(self.call("set_name_and_ip_configuration", name="plc-2", **device,
                                   **address), (0, '"Set successful"\n', ""))
        self.assertEqual(self.call("set_name_of_station", name="plc-1", **device),
                         (0, "true\n", ""))
        self.assertEqual(self.call("set_ip", **device, **address), (0, "true\n", ""))
        # A refusal from the device is an answer, not a failure.
        self.assertEqual(self.call("set_name_of_station", interface=name,
                                   mac="02:00:00:00:bb:02", name="Bad_Name"),
                         (0, "false\n", ""))


if __name__ == "__main__":
    for variable, value in (("QLR_DCP_EXE", EXE), ("QLR_FAKE_WPCAP", FAKE_WPCAP),
                            ("QLR_WINE", WINE), ("QLR_OBJDUMP", OBJDUMP),
                            ("QLR_FIXTURES", FIXTURES), ("QLR_WORK_DIR", WORK)):
        if not value:
            print("%s is not set" % variable)
            sys.exit(1)
    if os.geteuid() != 0:
        print("skipped: network namespaces need root")
        sys.exit(77)
    unittest.main()
