"""Self-test of the DCP device simulator, run inside throw-away network namespaces.

    python3 -m unittest discover -s tests/devsim

A tiny raw-socket client in namespace a talks to the simulator in namespace b.
The recorded requests of the real device are replayed and the simulator's
answers must equal the recorded answers byte for byte.
"""

import json
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "netns"))
sys.path.insert(0, HERE)

import devsim  # noqa: E402
import devsim_rpc  # noqa: E402
from nsharness import VethPair, wait_for_file  # noqa: E402

FIXTURE = os.path.join(HERE, "..", "..", "duduvavi", "tests", "fixtures", "real-device-dcp.pcap")
if not os.path.exists(FIXTURE):
    FIXTURE = os.path.join(HERE, "..", "..", "..", "shared", "fixtures", "real-device-dcp.pcap")
if not os.path.exists(FIXTURE):
    FIXTURE = "/work/shared/fixtures/real-device-dcp.pcap"
RPC_FIXTURE = os.path.join(os.path.dirname(FIXTURE), "real-device-rpc.pcap")
CLIENT = "02:00:00:00:aa:01"
DEVICE = "02:00:00:00:bb:01"
ETH_P_ALL = 0x0003
PACKET_OUTGOING = 4

# The recorded device, as it was before the first recorded Set.
RECORDED_DEVICE = {"mac": DEVICE, "name": "rt-labs-dev", "ip": "192.168.0.50",
                   "netmask": "255.255.255.0", "gateway": "192.168.0.1",
                   "family": "P-Net Sample Application"}
FRESH_DEVICE = {"mac": DEVICE, "family": "P-Net Sample Application"}


def read_pcap(path):
    """Frames of a classic little-endian pcap file, numbered from 1 like tshark."""
    with open(path, "rb") as fh:
        raw = fh.read()
    assert raw[:4] == b"\xd4\xc3\xb2\xa1", "not a little-endian classic pcap"
    frames, off = [None], 24
    while off < len(raw):
        _, _, incl, _ = struct.unpack_from("<IIII", raw, off)
        frames.append(raw[off + 16:off + 16 + incl])
        off += 16 + incl
    return frames


def identify_request(xid, response_delay=0x80, src=CLIENT):
    return (bytes.fromhex("010ecf000000") + devsim.mac_bytes(src) + b"\x88\x92"
            + struct.pack(">HBBIHH", 0xFEFE, 5, 0, xid, response_delay, 4) + b"\xff\xff\x00\x00")


def set_request(dst, xid, blocks, src=CLIENT):
    data = b"".join(devsim.block(o, s, v) for o, s, v in blocks)
    return (devsim.mac_bytes(dst) + devsim.mac_bytes(src) + b"\x88\x92"
            + struct.pack(">HBBIHH", 0xFEFD, 4, 0, xid, 7, len(data)) + data)


def get_request(dst, xid, pairs, src=CLIENT):
    data = b"".join(bytes(pair) for pair in pairs)
    return (devsim.mac_bytes(dst) + devsim.mac_bytes(src) + b"\x88\x92"
            + struct.pack(">HBBIHH", 0xFEFD, 3, 0, xid, 0, len(data)) + data)


def name_block(name):
    return (2, 2, b"\x00\x01" + name)


def ip_block(ip, mask, gw):
    return (1, 2, b"\x00\x01" + b"".join(devsim.ip_bytes(x) for x in (ip, mask, gw)))


def with_xid(frame, xid):
    return frame[:18] + struct.pack(">I", xid) + frame[22:]


def set_error_of(frame, index=0):
    return frame[26 + 8 * index + 6]


def acceptable(frame):
    """What a careful reader takes from a frame: True for a well-formed DCP response."""
    if len(frame) < 26 or frame[12:14] != b"\x88\x92" or frame[17] != 1:
        return False
    length = struct.unpack_from(">H", frame, 24)[0]
    data = frame[26:]
    if length > len(data):
        return False
    pos = 0
    while length - pos > 6:
        if len(data) - pos < 6:
            return False
        opt, sub, blen = struct.unpack_from(">BBH", data, pos)
        value = data[pos + 4:pos + 4 + blen]
        if pos + 4 + blen > len(data) or ((opt, sub) == (1, 2) and blen < 14):
            return False
        if (opt, sub) in ((2, 1), (2, 2)):
            try:
                value.decode("utf-8")
            except UnicodeDecodeError:
                return False
        pos += 4 + blen + (blen & 1)
    return True


class Client:
    """Raw socket in namespace a, seeing every frame that reaches the veth end."""

    def __init__(self, pair):
        self.sock = pair.raw_socket("a", ETH_P_ALL)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
        self.sock.setblocking(False)

    def close(self):
        self.sock.close()

    def drain(self):
        while self.recv(0) is not None:
            pass

    def recv(self, timeout):
        end = time.monotonic() + timeout
        while True:
            try:
                frame, addr = self.sock.recvfrom(65536)
            except BlockingIOError:
                left = end - time.monotonic()
                if left <= 0:
                    return None
                select.select([self.sock], [], [], left)
                continue
            if addr[2] == PACKET_OUTGOING:
                continue
            return time.monotonic(), frame

    def send(self, frame):
        self.sock.send(frame)
        return time.monotonic()

    def collect(self, duration, want=None, dcp_only=True):
        """Frames received for ``duration`` seconds (or until ``want`` of them arrived)."""
        out, end = [], time.monotonic() + duration
        while time.monotonic() < end and (want is None or len(out) < want):
            got = self.recv(end - time.monotonic())
            if got is None:
                break
            if dcp_only and got[1][12:14] != b"\x88\x92":
                continue
            out.append(got)
        return out


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("ip"), "needs root and iproute2")
class SimulatorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixture = read_pcap(FIXTURE)
        cls.pair = VethPair(mac_a=CLIENT).up()
        cls.client = Client(cls.pair)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.pair.down()

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="devsim-test-")
        self.proc = None

    def tearDown(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            self.assertEqual(self.proc.wait(timeout=10), 0)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, devices, *args, lifetime=60):
        cfg = os.path.join(self.tmp, "devices.json")
        with open(cfg, "w") as fh:
            json.dump({"devices": devices}, fh)
        self.state_file = os.path.join(self.tmp, "state.json")
        ready = os.path.join(self.tmp, "ready")
        self.proc = self.pair.popen("b", [sys.executable, os.path.join(HERE, "devsim.py"),
                                          "--iface", self.pair.if_b, "--config", cfg,
                                          "--state-file", self.state_file, "--ready-file", ready,
                                          "--lifetime", str(lifetime), *args],
                                    stdout=subprocess.DEVNULL)
        self.assertTrue(wait_for_file(ready, 15, self.proc), "simulator did not become ready")
        self.client.drain()

    def state(self):
        with open(self.state_file) as fh:
            return json.load(fh)

    def device_state(self, mac):
        return next(d for d in self.state()["devices"] if d["mac"] == mac)

    # -----------------------------------------------------------------------
    def replay(self, first, last, skip=()):
        """Send the recorded requests first..last; answers must equal the recorded ones."""
        groups, current = [], None
        for i in range(first, last + 1):
            if i in skip:
                continue
            frame = self.fixture[i]
            if frame[6:12] == devsim.mac_bytes(CLIENT):
                if current is None or current[1]:
                    current = ([], [])
                    groups.append(current)
                current[0].append(i)
            else:
                current[1].append(i)
        for sent, expected in groups:
            for i in sent:
                self.client.send(self.fixture[i])
            got = self.client.collect(1.0 if expected else 0.25, want=len(expected))
            got += self.client.collect(0.05)  # nothing more may follow
            with self.subTest(requests=sent):
                self.assertEqual([f for _, f in got], [self.fixture[j] for j in expected])

    def test_replay_of_recorded_exchange(self):
        # Identify variants (padded requests, delays 0 and 1, a second Identify while
        # one answer is pending), then Sets of valid and invalid names and addresses,
        # combined Sets in both block orders, name filters and a Set to another MAC.
        self.start([RECORDED_DEVICE])
        self.replay(4, 76, skip=(16, 17))
        self.assertEqual(self.device_state(DEVICE)["name"], "tmp-1")
        self.assertEqual(self.device_state(DEVICE)["ip"], "192.168.0.55")

    def test_replay_of_fresh_device(self):
        # all-zero IP block with BlockInfo 0 and a NameOfStation block of length 2
        self.start([FRESH_DEVICE])
        self.replay(79, 88)

    def test_identify_shapes_and_spread(self):
        # delay = (last two MAC bytes mod ResponseDelay) x 10 ms; 0x80 mod 128 = 0
        macs = {"02:00:00:00:00:80": 0.0, DEVICE: 0.01, "02:00:00:00:bb:02": 0.02,
                "02:00:00:00:00:19": 0.25, "02:00:00:01:00:64": 1.0}
        devices = [dict(RECORDED_DEVICE, mac=m) for m in macs]
        devices[2] = dict(FRESH_DEVICE, mac="02:00:00:00:bb:02")
        self.start(devices)
        t0 = self.client.send(identify_request(0x01020304))
        got = self.client.collect(2.0, want=len(macs))
        arrival = {devsim.mac_text(f[6:12]): (t - t0, f) for t, f in got}
        self.assertEqual(sorted(arrival), sorted(macs))
        for mac, expected in macs.items():
            with self.subTest(mac=mac):
                delay, frame = arrival[mac]
                self.assertGreaterEqual(delay, expected - 0.002)
                self.assertLess(delay, expected + 0.5)
                model = self.fixture[80 if mac.endswith("bb:02") else 5]
                want = frame[:6] + frame[6:12] + with_xid(model, 0x01020304)[12:]
                self.assertEqual(frame[:6], devsim.mac_bytes(CLIENT))
                self.assertEqual(frame, want)
        order = [devsim.mac_text(f[6:12]) for _, f in got]
        self.assertEqual(order, sorted(macs, key=macs.get))

    def test_set_changes_state_and_refuses_names(self):
        self.start([RECORDED_DEVICE])
        refused = ["PLC-1", "Bad_Name", "plc-1-", "-plc", "port-001", "port-001-00002", "a" * 64,
                   "plc." + "b" * 64, "1.2.3.4", "xn--plc", "plc 1", "x" * 241]
        for i, name in enumerate(refused):
            with self.subTest(name=name):
                self.client.send(set_request(DEVICE, 100 + i, [name_block(name.encode())]))
                (_, answer), = self.client.collect(1.0, want=1)
                self.assertEqual(answer, with_xid(self.fixture[38], 100 + i))
        self.assertEqual(self.device_state(DEVICE)["name"], "rt-labs-dev")
        # a refused name next to a valid address: BlockError 3, 0 and the address applied
        self.client.send(set_request(DEVICE, 200, [name_block(b"Bad_Name"),
                                                   ip_block("10.1.2.3", "255.255.0.0", "10.1.0.1")]))
        (_, answer), = self.client.collect(1.0, want=1)
        self.assertEqual(answer, with_xid(self.fixture[62], 200))
        self.client.send(set_request(DEVICE, 201, [name_block(b"line-4.cell-2")]))
        (_, answer), = self.client.collect(1.0, want=1)
        self.assertEqual(set_error_of(answer), 0)
        state = self.device_state(DEVICE)
        self.assertEqual((state["name"], state["ip"], state["netmask"], state["gateway"]),
                         ("line-4.cell-2", "10.1.2.3", "255.255.0.0", "10.1.0.1"))
        self.client.send(identify_request(202))
        (_, answer), = self.client.collect(1.0, want=1)
        self.assertIn(b"\x02\x02\x00\x0f\x00\x00line-4.cell-2\x00", answer)
        self.assertIn(bytes.fromhex("0102000e0001 0a010203 ffff0000 0a010001"), answer)

    def test_behaviour_switches(self):
        def dev(last, **beh):
            return dict(RECORDED_DEVICE, mac="02:00:00:00:0%d:00" % last, behaviour=beh)
        spoof = "02:00:00:00:ee:ee"
        self.start([dev(1, silent=True),
                    dev(2, duplicate=1, set_error=6),
                    dev(3, malform=["runt", "overrun"], spoof_mac=spoof, also_valid=True,
                        decoy_error=5),
                    dev(4, xid_offset=1, foreign=2, pad=True),
                    dev(5, identify_delay_ms=2100, non_utf8=True, set_answer_blocks=3),
                    dev(6, silent_set=True)])
        by_src = {}
        t0 = self.client.send(identify_request(7))
        for t, f in self.client.collect(3.0, dcp_only=False):
            by_src.setdefault(devsim.mac_text(f[6:12]), []).append((t - t0, f))
        src = lambda n: "02:00:00:00:0%d:00" % n  # noqa: E731
        self.assertNotIn(src(1), by_src)
        self.assertEqual(len(by_src[src(2)]), 2)
        self.assertEqual(by_src[src(2)][0][1], by_src[src(2)][1][1])
        self.assertEqual([len(f) for _, f in by_src[src(3)]], [20, 144, 144])
        self.assertEqual([acceptable(f) for _, f in by_src[src(3)]], [False, False, True])
        self.assertEqual([f[12:14] for _, f in by_src[src(4)]], [b"\x08\x06", b"\x08\x00", b"\x88\x92"])
        late, frame = by_src[src(5)][0]
        self.assertGreaterEqual(late, 2.1)
        self.assertFalse(acceptable(frame))  # name ends in 0xFF

        # Set answers: BlockError switch, decoy from another MAC, shifted Xid, padding, 3 blocks
        answers = {}
        for n in range(1, 7):
            self.client.send(set_request(src(n), 300 + n, [name_block(b"plc-9")]))
            answers[n] = [f for _, f in self.client.collect(0.3, dcp_only=True)]
        self.assertEqual((answers[1], answers[6]), ([], []))
        self.assertEqual([set_error_of(f) for f in answers[2]], [6, 6])
        self.assertEqual([(f[6:12], set_error_of(f)) for f in answers[3]],
                         [(devsim.mac_bytes(spoof), 5), (devsim.mac_bytes(src(3)), 0)])
        (a4,) = answers[4]
        self.assertEqual((len(a4), struct.unpack_from(">I", a4, 18)[0]), (60, 305))
        self.assertEqual(a4[:34], with_xid(self.fixture[54], 305)[:34].replace(
            devsim.mac_bytes(DEVICE), devsim.mac_bytes(src(4))))
        self.assertEqual(struct.unpack_from(">H", answers[5][0], 24)[0], 24)
        names = {d["mac"]: d["name"] for d in self.state()["devices"]}
        self.assertEqual([names[src(n)] for n in (1, 2, 6)],  # silent, refused, answer lost
                         ["rt-labs-dev", "rt-labs-dev", "plc-9"])

    def test_get_signal_and_factory_resets(self):
        configured = dict(RECORDED_DEVICE, vendor_id=0x002A, device_id=0x0313, role=3,
                          instance=258, ip_block_info=0x82)
        other = dict(RECORDED_DEVICE, mac="02:00:00:00:bb:02",
                     behaviour={"get_unsupported": ["2/3"], "set_error": {"5/6": 2}})
        quiet = dict(RECORDED_DEVICE, mac="02:00:00:00:bb:03",
                     behaviour={"silent_get": True, "silent_blocks": ["5/3"]})
        self.start([configured, other, quiet])
        pairs = [(1, 2), (2, 1), (2, 2), (2, 3), (2, 4), (2, 5), (2, 7)]
        self.client.send(get_request(DEVICE, 400, pairs))
        (_, answer), = self.client.collect(1.0, want=1)
        self.assertEqual(answer[14:22], bytes.fromhex("fefd0301") + struct.pack(">I", 400))
        blocks = devsim.walk_blocks(answer[26:])
        self.assertEqual([(o, s) for o, s, _ in blocks], pairs)
        values = {(o, s): v for o, s, v in blocks}
        self.assertEqual(values[(1, 2)][:2], b"\x00\x82")
        self.assertEqual(values[(2, 2)], b"\x00\x00rt-labs-dev")
        self.assertEqual(values[(2, 3)], bytes.fromhex("0000002a0313"))
        self.assertEqual(values[(2, 4)][2], 3)
        self.assertEqual(values[(2, 7)], bytes.fromhex("00000102"))

        # an unsupported option, and one the device has no value for, as Control blocks
        self.client.send(get_request("02:00:00:00:bb:02", 401, [(2, 3), (2, 7), (2, 2)]))
        (_, answer), = self.client.collect(1.0, want=1)
        self.assertEqual([(o, s, v) for o, s, v in devsim.walk_blocks(answer[26:])],
                         [(5, 4, b"\x02\x03\x02"), (5, 4, b"\x02\x07\x02"),
                          (2, 2, b"\x00\x00rt-labs-dev")])

        # Signal counts, ResetToFactory clears name and address; a refused one changes nothing
        self.client.send(set_request(DEVICE, 402, [(5, 3, b"\x00\x00\x01\x00")]))
        self.client.send(set_request(DEVICE, 403, [(5, 6, b"\x00\x04")]))
        self.client.send(set_request("02:00:00:00:bb:02", 404, [(5, 6, b"\x00\x04")]))
        answers = [f for _, f in self.client.collect(1.0, want=3)]
        self.assertEqual([set_error_of(f) for f in answers], [0, 0, 2])
        state = self.device_state(DEVICE)
        self.assertEqual((state["flashes"], state["resets_to_factory"], state["name"], state["ip"],
                          state["ip_block_info"]), (1, 1, "", "0.0.0.0", 0))
        self.assertEqual(self.device_state("02:00:00:00:bb:02")["name"], "rt-labs-dev")
        self.client.send(set_request("02:00:00:00:bb:02", 405, [(5, 5, b"\x00\x00")]))
        (_, answer), = self.client.collect(1.0, want=1)
        self.assertEqual(set_error_of(answer), 0)
        other_state = self.device_state("02:00:00:00:bb:02")
        self.assertEqual((other_state["factory_resets"], other_state["name"]), (1, ""))

        # silence: no Get answer, no Signal answer and no flash
        self.client.send(get_request("02:00:00:00:bb:03", 406, pairs))
        self.client.send(set_request("02:00:00:00:bb:03", 407, [(5, 3, b"\x00\x00\x01\x00")]))
        self.assertEqual(self.client.collect(0.3), [])
        self.assertEqual(self.device_state("02:00:00:00:bb:03")["flashes"], 0)

    def test_flood_burst_and_lifetime(self):
        self.start([], "--count", "1000", "--mac-prefix", "02:10", "--burst",
                   "--flood", "40", "--seed", "3", lifetime=4)
        self.client.send(identify_request(9))
        got = self.client.collect(2.0, dcp_only=False)
        good = {f[6:12] for _, f in got if acceptable(f)}
        bad = [f for _, f in got if not acceptable(f)]
        self.assertEqual(len(good), 1000)
        self.assertEqual(len(bad), 40)
        self.assertEqual(self.proc.wait(timeout=15), 0)  # ends by itself
        state = self.state()
        self.assertFalse(state["alive"])
        self.assertEqual((state["counters"]["answers"], state["counters"]["hostile"]), (1000, 40))
        self.assertEqual(state["devices"][999]["mac"], "02:10:00:00:03:e8")


class ReadImplicitReplay(unittest.TestCase):
    """The recorded Read Implicit requests get the recorded answers byte for byte (no link)."""

    RECORDED_IM = {"order_id": "12345 Abcdefghijk", "serial_number": "007",
                   "hardware_revision": 3, "software_revision": "V0.2.0", "profile_id": 0x1234,
                   "profile_specific_type": 0x5678, "im_supported": 0x000E,
                   "tag_function": "my function", "tag_location": "my location",
                   "installation_date": "2022-03-01 10:03", "descriptor": "my descriptor"}

    def test_recorded_requests_get_the_recorded_answers(self):
        frames = read_pcap(RPC_FIXTURE)
        im = devsim_rpc.Im(self.RECORDED_IM, 0x0493)
        for number in (1, 3, 5, 7, 9, 11):  # I&M0-3, I&M4 (refused), API 5 (empty body)
            with self.subTest(frame=number):
                self.assertEqual(devsim_rpc.answer(frames[number][42:], im, {}),
                                 frames[number + 1][42:])

    def test_switches_and_unknown_fields(self):
        request = read_pcap(RPC_FIXTURE)[1][42:]
        im = devsim_rpc.Im(self.RECORDED_IM, 0x0493)
        refused = devsim_rpc.answer(request, im, {"rpc_error": {"0xAFF0": "df80a907"}})
        self.assertEqual(refused[80:84], bytes.fromhex("df80a907"))
        self.assertEqual(len(devsim_rpc.answer(request, im, {"rpc_empty": True})), 80)
        self.assertIsNone(devsim_rpc.answer(request[:79], im, {}))
        with self.assertRaises(ValueError):
            devsim_rpc.Im({"order": "x"}, 1)


if __name__ == "__main__":
    unittest.main()
