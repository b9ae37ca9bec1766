#!/usr/bin/env python3
"""PROFINET DCP device simulator for tests.

Emulates any number of IO devices on one interface (normally a veth end inside
a network namespace) through a raw AF_PACKET socket.  It answers Identify
requests (all selector or NameOfStation filter), Get requests and Set requests
(NameOfStation, IP parameter, Signal and the two factory resets) the way a real device stack does, and can be
told to misbehave in bounded, reproducible ways.  Standard library only.

See README.md next to this file for the options, the JSON format and the
behaviour switches.
"""

import argparse
import heapq
import ipaddress
import json
import os
import random
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import time

import devsim_rpc

ETH_P_DCP = 0x8892
DCP_MULTICAST = bytes.fromhex("010ecf000000")
HELLO_MULTICAST = bytes.fromhex("010ecf000001")
FRAME_ID_HELLO = 0xFEFC
SERVICE_HELLO = 6
FRAME_ID_IDENTIFY_REQ = 0xFEFE
FRAME_ID_IDENTIFY_RESP = 0xFEFF
FRAME_ID_SET = 0xFEFD
SERVICE_GET = 3
SERVICE_SET = 4
SERVICE_IDENTIFY = 5
PACKET_OUTGOING = 4
SOL_PACKET = 263
PACKET_ADD_MEMBERSHIP = 1
PACKET_MR_PROMISC = 1

# Read-only blocks of the answer, as a real stack sends them.
DEVICE_OPTIONS = bytes.fromhex("0102 0101 0201 0202 0203 0204 0205 0206 0501 0502 0503 0505 0506 ffff")
DEFAULT_FAMILY = "Quillora DevSim"

# Kinds of altered Identify answers (switch "malform").  Those in HOSTILE_KINDS
# must be dropped by a correct reader; the others still give a (partial) device.
MALFORM_KINDS = (
    "runt",          # 20-byte frame: EtherType 0x8892 but no complete DCP header
    "overrun",       # first block's length runs past the end of the DCP data
    "length-long",   # DCPDataLength claims 64 bytes more than the frame holds
    "cut",           # frame cut inside its second block, DCPDataLength unchanged
    "ip-short",      # IP block of DCPBlockLength 6 (value shorter than 14 bytes)
    "ffff-block",    # a leading block with DCPBlockLength 0xFFFF
    "bad-utf8",      # NameOfStation holds bytes that are not UTF-8
    "request",       # the answer sent with ServiceType 0 (looks like a request)
    "length-short",  # DCPDataLength 20: ends inside the type-of-station block
    "zero-length",   # DCPDataLength 0 and no data
    "vlan",          # the answer behind an 802.1Q tag (EtherType 0x8100)
)
HOSTILE_KINDS = ("runt", "overrun", "length-long", "cut", "ip-short", "ffff-block", "bad-utf8",
                 "request")
# Kinds usable in front of a Set answer: none of them holds a Control block a
# reader could take for the answer.
HOSTILE_SET_KINDS = ("runt", "request", "foreign", "identify")
SET_MALFORM_KINDS = ("runt", "request", "overrun", "length-long", "noncontrol")
FOREIGN_TYPES = (0x0806, 0x0800, 0x86DD, 0x88CC)

BEHAVIOUR_KEYS = {
    "silent": bool,            # ignores every request (no answer, no change)
    "silent_set": bool,        # applies Sets but never answers them (lost answer)
    "set_error": object,       # int for every block, or {"2/2": 3, "1/2": 0}
    "duplicate": int,          # extra copies of every answer
    "identify_delay_ms": float,  # fixed Identify answer delay instead of the MAC-based spread
    "set_delay_ms": float,     # delay of Set answers
    "extra_delay_ms": float,   # added to every answer delay
    "malform": list,           # Identify answer replaced by these altered frames
    "set_malform": list,       # Set answer replaced by these altered frames ("runt", "request",
                               # "overrun", "length-long", "noncontrol")
    "set_answer_blocks": int,  # Set answer carries this many Control blocks
    "also_valid": bool,        # after altered/spoofed frames, also send the correct one
    "also_valid_gap_ms": float,
    "spoof_mac": str,          # Set answers come from this source MAC
    "xid_offset": int,         # added to the Xid of Set answers
    "identify_xid_offset": int,  # added to the Xid of Identify answers
    "decoy_error": int,        # BlockError carried by spoofed/xid-shifted Set answers
    "non_utf8": bool,          # NameOfStation bytes followed by 0xFF in Identify answers
    "pad": object,             # false, true/"zero" (zeros up to 60 bytes) or "junk"
    "foreign": int,            # frames of other EtherTypes sent before each answer
    "ignore_pending": bool,    # false: answer a second Identify even while one is pending
    "silent_get": bool,        # Get requests get no answer
    "get_unsupported": list,   # "o/s" pairs a Get answers with a Control block and get_error
    "get_error": int,          # BlockError for those (default 2)
    "silent_blocks": list,     # Sets holding one of these "o/s" blocks: not applied, no answer
    "rpc_silent": bool,        # Read Implicit requests get no answer (with --rpc)
    "rpc_error": object,       # PNIO status (hex text) for every read, or {"0xAFF1": "de80b00a"}
    "rpc_empty": bool,         # Read Implicit answered with an empty body
    "rpc_delay_ms": float,     # Read Implicit answers sent this long after the request
    "not_supported": list,     # "get", "set": such requests are answered with ServiceType 5
                               # (request not supported), no data, and change nothing
}


def mac_bytes(text):
    parts = text.strip().split(":")
    if len(parts) != 6:
        raise ValueError("bad MAC %r" % text)
    return bytes(int(p, 16) for p in parts)


def mac_text(raw):
    return ":".join("%02x" % b for b in raw)


def ip_bytes(text):
    return ipaddress.IPv4Address(text).packed


def ip_text(raw):
    return str(ipaddress.IPv4Address(raw))


def block(option, suboption, value):
    out = struct.pack(">BBH", option, suboption, len(value)) + value
    return out + b"\x00" if len(value) % 2 else out


def walk_blocks(data):
    """Blocks of DCP data as (option, suboption, value); None if one runs past the data."""
    blocks, pos = [], 0
    while pos < len(data):
        if len(data) - pos < 4:
            return None
        opt, sub, length = struct.unpack_from(">BBH", data, pos)
        if pos + 4 + length > len(data):
            return None
        blocks.append((opt, sub, bytes(data[pos + 4:pos + 4 + length])))
        pos += 4 + length + (length & 1)
    return blocks


# ---------------------------------------------------------------------------
# Name and address rules of a device stack
# ---------------------------------------------------------------------------
_PORT_NAME = re.compile(r"port-\d{3}(-\d{5})?")
_IP_LIKE = re.compile(r"\d+\.\d+\.\d+\.\d+")


def name_is_valid(raw):
    """True when a device stack accepts ``raw`` (bytes) as NameOfStation.

    Lower-case letters, digits, "-" and "." only; at most 240 bytes; labels of at
    most 63 bytes that neither start nor end with "-"; not "port-xyz" or
    "port-xyz-abcde" as first label; not an IPv4 address; not starting with
    "xn-".  An empty name clears the name.  Empty labels ("a..b") are accepted,
    as the recorded stack does.
    """
    if len(raw) == 0:
        return True
    if len(raw) > 240:
        return False
    try:
        text = raw.decode("ascii")
    except UnicodeDecodeError:
        return False
    if not re.fullmatch(r"[a-z0-9.-]+", text):
        return False
    labels = text.split(".")
    for label in labels:
        if len(label) > 63 or label.startswith("-") or label.endswith("-"):
            return False
    if _PORT_NAME.fullmatch(labels[0]) or _IP_LIKE.fullmatch(text) or text.startswith("xn-"):
        return False
    return True


def ip_setting_is_valid(ip, mask, gw):
    """Address rules of a device stack: contiguous mask, gateway 0 or on the subnet."""
    if ip == mask == gw == b"\x00" * 4:
        return True  # clears the address
    ipn, maskn, gwn = (int.from_bytes(x, "big") for x in (ip, mask, gw))
    inverted = (~maskn) & 0xFFFFFFFF
    if maskn == 0 or inverted & (inverted + 1):
        return False
    if ipn == 0 or ip[0] == 127 or ip[0] >= 224:
        return False
    host = ipn & inverted
    if host == 0 or host == inverted:
        return False
    if gwn != 0 and (gwn & maskn) != (ipn & maskn):
        return False
    return True


# ---------------------------------------------------------------------------
# Devices
# ---------------------------------------------------------------------------
class Device:
    def __init__(self, entry, defaults):
        self.mac = mac_bytes(entry["mac"])
        if "name_hex" in entry:
            self.name = bytes.fromhex(entry["name_hex"])
        else:
            self.name = entry.get("name", "").encode("utf-8")
        if "family_hex" in entry:
            self.family = bytes.fromhex(entry["family_hex"])
        else:
            self.family = entry.get("family", DEFAULT_FAMILY).encode("utf-8")
        self.ip = ip_bytes(entry.get("ip", "0.0.0.0"))
        self.netmask = ip_bytes(entry.get("netmask", "0.0.0.0"))
        self.gateway = ip_bytes(entry.get("gateway", "0.0.0.0"))
        self.vendor_id = int(entry.get("vendor_id", 0x0493))
        self.device_id = int(entry.get("device_id", 0x0002))
        self.role = int(entry.get("role", 1))
        self.instance = entry.get("instance")
        self.ip_block_info = entry.get("ip_block_info")
        self.flashes = 0
        self.resets_to_factory = 0
        self.factory_resets = 0
        beh = dict(defaults)
        beh.update(entry.get("behaviour", {}))
        for key in beh:
            if key not in BEHAVIOUR_KEYS:
                raise ValueError("unknown behaviour switch %r" % key)
        for kind in beh.get("malform", []):
            if kind not in MALFORM_KINDS:
                raise ValueError("unknown malform kind %r" % kind)
        for kind in beh.get("set_malform", []):
            if kind not in SET_MALFORM_KINDS:
                raise ValueError("unknown set_malform kind %r" % kind)
        self.beh = beh
        self.pending_until = 0.0
        self.im = devsim_rpc.Im(entry.get("im", {}), self.vendor_id)
        self.ports = devsim_rpc.Ports(entry.get("ports"))

    def b(self, key, default=None):
        return self.beh.get(key, default)

    def ip_info(self):
        if self.ip_block_info is not None:
            return int(self.ip_block_info)
        return 0 if (self.ip + self.netmask + self.gateway) == b"\x00" * 12 else 1

    def block_of(self, opt, sub):
        """The answer block of one readable option, or None when the device has none."""
        if (opt, sub) == (1, 2):
            return block(1, 2, struct.pack(">H", self.ip_info()) + self.ip + self.netmask + self.gateway)
        if (opt, sub) == (2, 1):
            return block(2, 1, b"\x00\x00" + self.family)
        if (opt, sub) == (2, 2):
            return block(2, 2, b"\x00\x00" + self.name)
        if (opt, sub) == (2, 3):
            return block(2, 3, struct.pack(">HHH", 0, self.vendor_id, self.device_id))
        if (opt, sub) == (2, 4):
            return block(2, 4, struct.pack(">HBB", 0, self.role, 1))
        if (opt, sub) == (2, 5):
            return block(2, 5, b"\x00\x00" + DEVICE_OPTIONS)
        if (opt, sub) == (2, 7) and self.instance is not None:
            return block(2, 7, struct.pack(">HH", 0, int(self.instance)))
        return None

    def blocks(self):
        return b"".join(self.block_of(*pair) for pair in ((1, 2), (2, 1), (2, 2), (2, 3), (2, 4), (2, 5)))

    def reset_communication(self):
        self.name = b""
        self.ip = self.netmask = self.gateway = b"\x00" * 4
        self.ip_block_info = None

    def state(self):
        try:
            name = self.name.decode("utf-8")
        except UnicodeDecodeError:
            name = None
        return {"mac": mac_text(self.mac), "name": name, "name_hex": self.name.hex(),
                "ip": ip_text(self.ip), "netmask": ip_text(self.netmask),
                "gateway": ip_text(self.gateway),
                "family": self.family.decode("utf-8", "replace"),
                "vendor_id": self.vendor_id, "device_id": self.device_id,
                "role": self.role, "instance": self.instance, "ip_block_info": self.ip_info(),
                "flashes": self.flashes, "resets_to_factory": self.resets_to_factory,
                "factory_resets": self.factory_resets}


def dcp_frame(dst, src, frame_id, service_id, service_type, xid, data, data_length=None):
    if data_length is None:
        data_length = len(data)
    return (dst + src + struct.pack(">H", ETH_P_DCP)
            + struct.pack(">HBBIHH", frame_id, service_id, service_type, xid & 0xFFFFFFFF, 0,
                          data_length & 0xFFFF) + data)


def malformed_identify(kind, dst, src, xid, dev):
    """One altered Identify answer of the given kind."""
    data = dev.blocks()
    if kind == "runt":
        return dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, data)[:20]
    if kind == "overrun":
        bad = bytearray(data)
        struct.pack_into(">H", bad, 2, len(data))
        return dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, bytes(bad))
    if kind == "length-long":
        return dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, data, len(data) + 64)
    if kind == "cut":
        return dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, data)[:26 + 18 + 8]
    if kind == "ip-short":
        bad = block(1, 2, b"\x00\x01" + dev.ip) + data[18:]
        return dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, bad)
    if kind == "ffff-block":
        bad = struct.pack(">BBH", 2, 2, 0xFFFF) + b"\x00\x00plc" + b"\x00"
        return dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, bad + data)
    if kind == "bad-utf8":
        saved = dev.name
        dev.name = (saved or b"dev") + b"\xc3\x28\xff"
        try:
            bad = dev.blocks()
        finally:
            dev.name = saved
        return dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, bad)
    if kind == "request":
        return dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 0, xid, data)
    if kind == "length-short":
        return dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, data, 20)
    if kind == "zero-length":
        return dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, b"")
    if kind == "vlan":
        good = dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, data)
        return good[:12] + b"\x81\x00\x00\x01" + good[12:]
    raise ValueError("unknown malform kind %r" % kind)


def foreign_frame(dst, src, index):
    """A frame of another protocol; the IPv4 one has 0x01 at byte 17."""
    etype = FOREIGN_TYPES[index % len(FOREIGN_TYPES)]
    body = bytearray(46)
    if etype == 0x0800:
        body[0] = 0x45
        body[3] = 0x01  # frame byte 17
        body[9] = 17
    elif etype == 0x0806:
        body[0:8] = bytes.fromhex("0001080006040001")
    return dst + src + struct.pack(">H", etype) + bytes(body)


# ---------------------------------------------------------------------------
# Simulator
# ---------------------------------------------------------------------------
class StopRequested(Exception):
    """Raised by the SIGTERM/SIGINT handler to leave the main loop."""


class Simulator:
    def __init__(self, args, devices):
        self.args = args
        self.devices = devices
        self.by_mac = {d.mac: d for d in devices}
        self.queue = []  # (due, seq, frame, kind)
        self.seq = 0
        self.counters = {"identify": 0, "get": 0, "set": 0, "sent": 0, "answers": 0, "hostile": 0,
                         "foreign": 0, "dropped_by_limit": 0, "ignored_pending": 0, "rpc": 0}
        self.flood_left = args.flood
        self.rng = random.Random(args.seed)
        self.log = sys.stderr if args.verbose else None
        self.sock = None
        self.rpc_socks = {}  # UDP socket -> device, with --rpc
        self.rpc_addresses = []  # added to the interface, removed again at exit

    # -- output -------------------------------------------------------------
    def say(self, msg):
        if self.log:
            print("devsim: %.3f %s" % (time.monotonic(), msg), file=self.log, flush=True)

    def write_state(self, alive=True):
        if not self.args.state_file:
            return
        doc = {"pid": os.getpid(), "alive": alive, "counters": self.counters,
               "devices": [d.state() for d in self.devices]}
        tmp = self.args.state_file + ".tmp"
        with open(tmp, "w") as fh:
            json.dump(doc, fh, indent=1)
        os.replace(tmp, self.args.state_file)

    def pad(self, frame, dev):
        mode = dev.b("pad", False) if dev else self.args.pad
        if not mode or len(frame) >= 60 or len(frame) < 26:
            return frame
        if mode == "junk":
            junk = block(2, 2, b"\x00\x00junk-name") + b"\xff" * 60
            return frame + junk[:60 - len(frame)]
        return frame + b"\x00" * (60 - len(frame))

    def schedule(self, due, frame, kind="answer"):
        self.seq += 1
        heapq.heappush(self.queue, (due, self.seq, frame, kind))

    def send(self, frame, kind):
        if self.counters["sent"] >= self.args.max_frames:
            self.counters["dropped_by_limit"] += 1
            return
        for attempt in range(50):
            try:
                self.sock.send(frame)
                break
            except BlockingIOError:
                select.select([], [self.sock], [], 0.01)
            except OSError as exc:
                if exc.errno in (105,) and attempt < 49:  # ENOBUFS
                    time.sleep(0.002)
                    continue
                self.say("send failed: %s" % exc)
                return
        self.counters["sent"] += 1
        if kind in self.counters:
            self.counters[kind] += 1
        self.say("sent %s %d bytes to %s from %s" % (kind, len(frame), mac_text(frame[:6]),
                                                    mac_text(frame[6:12])))

    def hostile_frames(self, dst, dev, xid, for_set):
        """Up to --flood-per-answer hostile frames, while the --flood budget lasts."""
        out = []
        count = min(self.flood_left, self.args.flood_per_answer)
        for _ in range(count):
            self.flood_left -= 1
            if for_set:
                kind = self.rng.choice(HOSTILE_SET_KINDS)
                if kind == "foreign":
                    out.append((foreign_frame(dst, dev.mac, self.rng.randrange(4)), "hostile"))
                elif kind == "identify":
                    out.append((malformed_identify("bad-utf8", dst, dev.mac, xid, dev), "hostile"))
                elif kind == "runt":
                    out.append((self.set_answer(dst, dev, xid, [(2, 2)], [0])[:20], "hostile"))
                else:
                    frame = bytearray(self.set_answer(dst, dev, xid, [(2, 2)], [0]))
                    frame[17] = 0
                    out.append((bytes(frame), "hostile"))
            else:
                kind = self.rng.choice(HOSTILE_KINDS + ("foreign",))
                if kind == "foreign":
                    out.append((foreign_frame(dst, dev.mac, self.rng.randrange(4)), "hostile"))
                else:
                    out.append((malformed_identify(kind, dst, dev.mac, xid, dev), "hostile"))
        return out

    def queue_answer(self, due, dev, dst, frames, valid):
        """Queue foreign frames, hostile frames, the given frames, duplicates and the valid one."""
        n_foreign = int(dev.b("foreign", 0))
        for i in range(n_foreign):
            self.schedule(due, foreign_frame(dst, dev.mac, i), "foreign")
        for frame, kind in frames:
            copies = 1 if kind == "hostile" else 1 + int(dev.b("duplicate", 0))
            for _ in range(copies):
                self.schedule(due, self.pad(frame, dev), kind)
        if valid is not None:
            gap = float(dev.b("also_valid_gap_ms", 5)) / 1000.0 if frames else 0.0
            for _ in range(1 + int(dev.b("duplicate", 0))):
                self.schedule(due + gap, self.pad(valid, dev), "answers")

    # -- Identify -----------------------------------------------------------
    def on_identify(self, frame, hdr, data, now):
        self.counters["identify"] += 1
        dst = frame[6:12]  # answers go to the requester
        blocks = walk_blocks(data)
        if blocks is None or not blocks:
            return
        for dev in self.devices:
            if frame[0:6] not in (DCP_MULTICAST, dev.mac):
                continue
            if not self.filter_matches(blocks, dev):
                continue
            if dev.b("silent", False):
                continue
            if now < dev.pending_until and dev.b("ignore_pending", True):
                self.counters["ignored_pending"] += 1
                continue
            if dev.b("identify_delay_ms") is not None:
                delay = float(dev.b("identify_delay_ms")) / 1000.0
            elif self.args.burst or hdr["response_delay"] <= 1:
                delay = 0.0
            else:
                delay = ((dev.mac[4] << 8 | dev.mac[5]) % hdr["response_delay"]) * 0.010
            delay += float(dev.b("extra_delay_ms", 0)) / 1000.0
            due = now + delay
            dev.pending_until = due
            src = dev.mac
            xid = hdr["xid"] + int(dev.b("identify_xid_offset", 0))
            data_out = dev.blocks()
            if dev.b("non_utf8", False):
                saved = dev.name
                dev.name = saved + b"\xff"
                data_out = dev.blocks()
                dev.name = saved
            valid = dcp_frame(dst, src, FRAME_ID_IDENTIFY_RESP, SERVICE_IDENTIFY, 1, xid, data_out)
            altered = [(malformed_identify(k, dst, src, xid, dev), "answers")
                       for k in dev.b("malform", [])]
            altered = self.hostile_frames(dst, dev, xid, False) + altered
            if dev.b("malform") and not dev.b("also_valid", False):
                valid = None
            self.queue_answer(due, dev, dst, altered, valid)

    @staticmethod
    def filter_matches(blocks, dev):
        for opt, sub, value in blocks:
            if (opt, sub) == (0xFF, 0xFF):
                continue
            if (opt, sub) == (2, 2):
                if value != dev.name:
                    return False
            elif (opt, sub) == (1, 2):
                if value[:4] != dev.ip:
                    return False
            else:
                return False
        return True

    # -- Set ----------------------------------------------------------------
    def set_answer(self, dst, dev, xid, pairs, errors, src=None):
        data = b"".join(block(5, 4, bytes([opt, sub, err])) for (opt, sub), err in zip(pairs, errors))
        return dcp_frame(dst, src or dev.mac, FRAME_ID_SET, SERVICE_SET, 1, xid, data)

    def apply_block(self, dev, opt, sub, value):
        """Apply one Set block; returns the BlockError."""
        forced = dev.b("set_error")
        if isinstance(forced, dict):
            forced = forced.get("%d/%d" % (opt, sub))
        if forced is not None and int(forced) != 0:
            return int(forced)
        if (opt, sub) == (2, 2):
            if len(value) < 2:
                return 3
            name = value[2:]
            if not name_is_valid(name):
                return 3
            dev.name = name
            return 0
        if (opt, sub) == (1, 2):
            if len(value) != 14:
                return 3
            ip, mask, gw = value[2:6], value[6:10], value[10:14]
            if not ip_setting_is_valid(ip, mask, gw):
                return 3
            dev.ip, dev.netmask, dev.gateway = ip, mask, gw
            return 0
        if (opt, sub) == (5, 3):  # signal: the LED flashes
            dev.flashes += 1
            return 0
        if (opt, sub) == (5, 6):  # reset to factory; mode 2 (qualifier 4): name and address
            dev.resets_to_factory += 1
            dev.reset_communication()
            return 0
        if (opt, sub) == (5, 5):  # the older factory reset
            dev.factory_resets += 1
            dev.reset_communication()
            return 0
        if opt in (1, 2, 5):
            return 2
        return 1

    def on_set(self, frame, hdr, data, now):
        dev = self.by_mac.get(frame[0:6])
        if dev is None or dev.b("silent", False):
            return
        self.counters["set"] += 1
        blocks = walk_blocks(data)
        if blocks is None or not blocks:
            return
        if "set" in dev.b("not_supported", []):
            self.answer_not_supported(frame, dev, SERVICE_SET, hdr["xid"], now)
            return
        silent_for = set(dev.b("silent_blocks", []))
        if any("%d/%d" % (opt, sub) in silent_for for opt, sub, _ in blocks):
            return
        pairs, errors = [], []
        for opt, sub, value in blocks:
            pairs.append((opt, sub))
            errors.append(self.apply_block(dev, opt, sub, value))
        self.write_state()
        if dev.b("silent_set", False):
            return
        dst = frame[6:12]
        due = now + (float(dev.b("set_delay_ms", 0)) + float(dev.b("extra_delay_ms", 0))) / 1000.0
        n_blocks = dev.b("set_answer_blocks")
        if n_blocks is not None:
            n_blocks = int(n_blocks)
            while len(pairs) < n_blocks:
                pairs.append(pairs[-1])
                errors.append(errors[-1])
            pairs, errors = pairs[:n_blocks], errors[:n_blocks]
        valid = self.set_answer(dst, dev, hdr["xid"], pairs, errors)
        altered = []
        spoof = dev.b("spoof_mac")
        offset = int(dev.b("xid_offset", 0))
        if spoof or offset:
            decoy_err = dev.b("decoy_error")
            derr = errors if decoy_err is None else [int(decoy_err)] * len(errors)
            altered.append((self.set_answer(dst, dev, hdr["xid"] + offset, pairs, derr,
                                            mac_bytes(spoof) if spoof else None), "answers"))
        for kind in dev.b("set_malform", []):
            altered.append((self.malformed_set(kind, valid), "answers"))
        altered = self.hostile_frames(dst, dev, hdr["xid"], True) + altered
        if (spoof or offset or dev.b("set_malform")) and not dev.b("also_valid", False):
            valid = None
        self.queue_answer(due, dev, dst, altered, valid)

    # -- Get ----------------------------------------------------------------
    def on_get(self, frame, hdr, data, now):
        dev = self.by_mac.get(frame[0:6])
        if dev is None or dev.b("silent", False):
            return
        self.counters["get"] += 1
        if len(data) % 2 or not data or dev.b("silent_get", False):
            return
        if "get" in dev.b("not_supported", []):
            self.answer_not_supported(frame, dev, SERVICE_GET, hdr["xid"], now)
            return
        unsupported = set(dev.b("get_unsupported", []))
        out = b""
        for i in range(0, len(data), 2):
            opt, sub = data[i], data[i + 1]
            answer = None if "%d/%d" % (opt, sub) in unsupported else dev.block_of(opt, sub)
            if answer is None:
                if "%d/%d" % (opt, sub) in unsupported:
                    error = int(dev.b("get_error", 2))
                else:
                    error = 2 if opt in (1, 2, 5) else 1
                answer = block(5, 4, bytes([opt, sub, error]))
            out += answer
        dst = frame[6:12]
        due = now + float(dev.b("extra_delay_ms", 0)) / 1000.0
        valid = dcp_frame(dst, dev.mac, FRAME_ID_SET, SERVICE_GET, 1, hdr["xid"], out)
        altered = []
        spoof = dev.b("spoof_mac")
        offset = int(dev.b("xid_offset", 0))
        if spoof or offset:
            altered.append((dcp_frame(dst, mac_bytes(spoof) if spoof else dev.mac, FRAME_ID_SET,
                                      SERVICE_GET, 1, hdr["xid"] + offset, out), "answers"))
            if not dev.b("also_valid", False):
                valid = None
        self.queue_answer(due, dev, dst, altered, valid)

    def answer_not_supported(self, frame, dev, service_id, xid, now):
        dst = frame[6:12]
        due = now + float(dev.b("extra_delay_ms", 0)) / 1000.0
        self.queue_answer(due, dev, dst, [], dcp_frame(dst, dev.mac, FRAME_ID_SET, service_id, 5,
                                                       xid, b""))

    @staticmethod
    def malformed_set(kind, good):
        if kind == "runt":
            return good[:20]
        if kind == "request":
            return good[:17] + b"\x00" + good[18:]
        if kind == "overrun":
            return good[:28] + struct.pack(">H", len(good) - 26) + good[30:]
        if kind == "length-long":
            return good[:24] + struct.pack(">H", len(good) - 26 + 64) + good[26:]
        if kind == "noncontrol":
            data = block(2, 2, b"\x00\x00plc")
            return good[:24] + struct.pack(">H", len(data)) + data
        raise ValueError("unknown set_malform kind %r" % kind)

    # -- main loop ----------------------------------------------------------
    def handle(self, frame, now):
        if len(frame) < 26 or frame[12:14] != b"\x88\x92":
            return
        frame_id, service_id, service_type, xid, rdelay, dlen = struct.unpack_from(">HBBIHH", frame, 14)
        if service_type != 0:
            return
        data = frame[26:26 + min(dlen, len(frame) - 26)]
        hdr = {"xid": xid, "response_delay": rdelay}
        self.say("got frame_id %04x service %d xid %08x from %s" % (frame_id, service_id, xid,
                                                                     mac_text(frame[6:12])))
        if frame_id == FRAME_ID_IDENTIFY_REQ and service_id == SERVICE_IDENTIFY:
            self.on_identify(frame, hdr, data, now)
        elif frame_id == FRAME_ID_SET and service_id == SERVICE_SET:
            self.on_set(frame, hdr, data, now)
        elif frame_id == FRAME_ID_SET and service_id == SERVICE_GET:
            self.on_get(frame, hdr, data, now)

    def open_socket(self):
        sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_DCP))
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
        sock.bind((self.args.iface, ETH_P_DCP))
        ifindex = socket.if_nametoindex(self.args.iface)
        mreq = struct.pack("iHH8s", ifindex, PACKET_MR_PROMISC, 0, b"")
        sock.setsockopt(SOL_PACKET, PACKET_ADD_MEMBERSHIP, mreq)
        sock.setblocking(False)
        self.sock = sock

    def open_rpc_sockets(self):
        """One UDP socket per device address, the address added to the interface first."""
        for dev in self.devices:
            if dev.ip == b"\0" * 4 or ip_text(dev.ip) in {ip_text(d.ip) for d in self.rpc_socks.values()}:
                continue
            prefix = ipaddress.IPv4Network("0.0.0.0/" + ip_text(dev.netmask)).prefixlen
            address = "%s/%d" % (ip_text(dev.ip), prefix)
            subprocess.run(["ip", "addr", "replace", address, "dev", self.args.iface], check=True)
            self.rpc_addresses.append(address)
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((ip_text(dev.ip), devsim_rpc.RPC_PORT))
            sock.setblocking(False)
            self.rpc_socks[sock] = dev

    def on_rpc(self, sock):
        dev = self.rpc_socks[sock]
        while True:
            try:
                data, peer = sock.recvfrom(65536)
            except BlockingIOError:
                return
            self.counters["rpc"] += 1
            if dev.b("silent") or dev.b("rpc_silent"):
                continue
            out = devsim_rpc.answer(data, dev.im, dev.beh, dev.ports)
            if out is not None:
                due = time.monotonic() + float(dev.b("rpc_delay_ms", 0)) / 1000
                self.schedule(due, (sock, peer, out), "rpc")

    def send_rpc(self, answer):
        sock, peer, out = answer
        sock.sendto(out, peer)
        self.say("sent Read Implicit answer %d bytes to %s" % (len(out), peer))

    def run(self):
        self.open_socket()
        if self.args.rpc:
            self.open_rpc_sockets()
        self.write_state()
        if self.args.ready_file:
            with open(self.args.ready_file + ".tmp", "w") as fh:
                fh.write("ready %d\n" % os.getpid())
            os.replace(self.args.ready_file + ".tmp", self.args.ready_file)
        print("ready", flush=True)
        if self.args.hello:
            for dev in self.devices:
                data = dev.block_of(2, 2) + dev.block_of(1, 2)
                self.send(dcp_frame(HELLO_MULTICAST, dev.mac, FRAME_ID_HELLO, SERVICE_HELLO, 0, 1,
                                    data), "hello")
        end = time.monotonic() + self.args.lifetime
        try:
            self.loop(end)
        except StopRequested:
            pass
        finally:
            for address in self.rpc_addresses:
                subprocess.run(["ip", "addr", "del", address, "dev", self.args.iface],
                               stderr=subprocess.DEVNULL)
            self.write_state(alive=False)
        self.say("exit: %s" % json.dumps(self.counters))

    def loop(self, end):
        while True:
            now = time.monotonic()
            if now >= end:
                break
            while self.queue and self.queue[0][0] <= now:
                _, _, frame, kind = heapq.heappop(self.queue)
                if kind == "rpc":
                    self.send_rpc(frame)
                else:
                    self.send(frame, kind)
            timeout = end - now
            if self.queue:
                timeout = min(timeout, max(0.0, self.queue[0][0] - now))
            try:
                readable, _, _ = select.select([self.sock, *self.rpc_socks], [], [], timeout)
            except InterruptedError:
                continue
            for sock in readable:
                if sock in self.rpc_socks:
                    self.on_rpc(sock)
            if self.sock not in readable:
                continue
            for _ in range(4096):
                try:
                    frame, addr = self.sock.recvfrom(65536)
                except BlockingIOError:
                    break
                if addr[2] == PACKET_OUTGOING:
                    continue
                self.handle(frame, time.monotonic())


# ---------------------------------------------------------------------------
# Configuration
# ---------------------------------------------------------------------------
def generated_devices(args):
    prefix = mac_bytes(args.mac_prefix + ":00" * (6 - len(args.mac_prefix.split(":"))))
    n_prefix = len(args.mac_prefix.split(":"))
    free = 6 - n_prefix
    if args.count > 256 ** free:
        raise ValueError("--count does not fit behind --mac-prefix")
    base_ip = int(ipaddress.IPv4Address(args.ip_base))
    out = []
    for i in range(args.count):
        num = args.mac_start + i
        mac = prefix[:n_prefix] + num.to_bytes(free, "big") if free else prefix
        entry = {"mac": mac_text(mac), "family": args.family}
        if not args.fresh:
            entry.update(name="%s%d" % (args.name_prefix, i + 1),
                        ip=str(ipaddress.IPv4Address(base_ip + i)),
                        netmask=args.netmask, gateway=args.gateway)
        out.append(entry)
    return out


def parse_args(argv):
    p = argparse.ArgumentParser(description="PROFINET DCP device simulator (tests only)")
    p.add_argument("--iface", required=True, help="interface to bind (a veth end in a namespace)")
    p.add_argument("--config", help="JSON file: {\"devices\": [...], \"behaviour\": {...}} or a list")
    p.add_argument("--device", action="append", default=[], metavar="JSON",
                   help="one device as a JSON object (repeatable)")
    p.add_argument("--count", type=int, default=0, help="generate N devices")
    p.add_argument("--mac-prefix", default="02:00:00", help="MAC prefix of generated devices")
    p.add_argument("--mac-start", type=int, default=1, help="number of the first generated MAC")
    p.add_argument("--name-prefix", default="dev-", help="names are PREFIX1, PREFIX2, ...")
    p.add_argument("--ip-base", default="192.168.0.10", help="first address, then consecutive")
    p.add_argument("--netmask", default="255.255.0.0")
    p.add_argument("--gateway", default="0.0.0.0")
    p.add_argument("--family", default=DEFAULT_FAMILY, help="type of station of generated devices")
    p.add_argument("--fresh", action="store_true", help="generated devices have no name and no IP")
    p.add_argument("--behaviour", "--global", dest="behaviour", default="{}", metavar="JSON",
                   help="behaviour switches applied to every device (device entries override)")
    p.add_argument("--burst", action="store_true", help="answer Identify at once, no spread")
    p.add_argument("--pad", nargs="?", const="zero", default=None, choices=("zero", "junk"),
                   help="pad answers shorter than 60 bytes (default: no padding, like the link)")
    p.add_argument("--flood", type=int, default=0, help="hostile frames to mix among answers (total)")
    p.add_argument("--flood-per-answer", type=int, default=3)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--hello", action="store_true",
                   help="every device sends one DCP Hello (name, IP) once the simulator is ready")
    p.add_argument("--lifetime", type=float, default=30.0, help="seconds until the simulator exits")
    p.add_argument("--max-frames", type=int, default=100000, help="never send more frames than this")
    p.add_argument("--state-file", help="device table as JSON, rewritten after every change")
    p.add_argument("--ready-file", help="written once the socket is bound")
    p.add_argument("--rpc", action="store_true",
                   help="answer Read Implicit (UDP 34964) at every device's address, which is "
                        "added to the interface")
    p.add_argument("--allow-host-namespace", action="store_true",
                   help="run outside a namespace made by 'ip netns add' (refused by default)")
    p.add_argument("-v", "--verbose", action="store_true", help="log frames to standard error")
    return p.parse_args(argv)


def load_devices(args):
    entries, behaviour = [], {}
    if args.config:
        with open(args.config) as fh:
            doc = json.load(fh)
        if isinstance(doc, list):
            entries.extend(doc)
        else:
            entries.extend(doc.get("devices", []))
            behaviour.update(doc.get("behaviour", {}))
    behaviour.update(json.loads(args.behaviour))
    if args.pad and "pad" not in behaviour:
        behaviour["pad"] = args.pad
    entries.extend(json.loads(d) for d in args.device)
    if args.count:
        entries.extend(generated_devices(args))
    devices = [Device(s, behaviour) for s in entries]
    if len({d.mac for d in devices}) != len(devices):
        raise ValueError("duplicate device MAC")
    return devices


def in_named_namespace():
    """True when this process runs in a namespace made by ``ip netns add``."""
    try:
        own = os.stat("/proc/self/ns/net").st_ino
        for name in os.listdir("/var/run/netns"):
            if os.stat(os.path.join("/var/run/netns", name)).st_ino == own:
                return True
    except OSError:
        pass
    return False


def main(argv=None):
    args = parse_args(argv)
    if not in_named_namespace() and not args.allow_host_namespace:
        print("devsim: refusing to send on the host's interfaces; run it inside a network "
              "namespace (see tests/netns) or pass --allow-host-namespace", file=sys.stderr)
        return 2
    try:
        devices = load_devices(args)
    except (ValueError, KeyError, OSError) as exc:
        print("devsim: %s" % exc, file=sys.stderr)
        return 2
    sim = Simulator(args, devices)

    def stop(_signum, _frame):
        raise StopRequested()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        sim.run()
    except StopRequested:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
