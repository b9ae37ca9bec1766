"""PROFINET IO Read Implicit of the I&M records and the port records (connectionless DCE/RPC over
UDP 34964) for the device simulator: the answer to one request datagram, as the recorded device
stack gives it.
Standard library only."""

import struct
import uuid

RPC_PORT = 34964
HEADER_SIZE = 80
PTYPE_REQUEST = 0
PTYPE_RESPONSE = 2
FLAGS1_ANSWER = 0x28  # no fragment ack, idempotent
OPNUM_READ_IMPLICIT = 5
READ_REQ_HEADER = 0x0009
READ_RES_HEADER = 0x8009
IM_INDEXES = (0xAFF0, 0xAFF1, 0xAFF2, 0xAFF3)
PD_REAL_DATA = 0xF841
PD_PORT_DATA_REAL = 0x802A
FIRST_PORT_SUBSLOT = 0x8001
INVALID_INDEX = bytes.fromhex("de80b00a")  # read, PNIORW, access: invalid index

# The I&M fields a device entry's "im" object may set; texts are blank-padded to their size.
IM_TEXTS = {"order_id": 20, "serial_number": 16, "tag_function": 32, "tag_location": 22,
            "installation_date": 16, "descriptor": 54}
IM_DEFAULTS = {"order_id": "QLR-DEVSIM", "serial_number": "", "hardware_revision": 1,
               "software_revision": "V1.0.0", "revision_counter": 0, "profile_id": 0,
               "profile_specific_type": 0, "im_version": "1.1", "im_supported": 0,
               "tag_function": "", "tag_location": "", "installation_date": "", "descriptor": ""}


class Im:
    """A device's I&M0 to I&M3. Texts may be given as bytes in hex (`order_id_hex`, ...)."""

    def __init__(self, entry, vendor_id):
        unknown = set(entry) - set(IM_DEFAULTS) - {k + "_hex" for k in IM_TEXTS}
        if unknown:
            raise ValueError("unknown I&M field %s" % sorted(unknown)[0])
        values = dict(IM_DEFAULTS)
        values.update(entry)
        self.vendor_id = vendor_id
        self.values = values
        self.texts = {}
        for key, size in IM_TEXTS.items():
            raw = (bytes.fromhex(entry[key + "_hex"]) if key + "_hex" in entry
                   else values[key].encode("utf-8"))
            self.texts[key] = raw[:size].ljust(size, b" ")

    def software_revision(self):
        text = self.values["software_revision"]
        numbers = [int(n) for n in text[1:].split(".")]
        return text[0].encode("latin-1") + bytes(numbers)

    def record(self, index):
        """The record data of one I&M index, or None when the device does not support it."""
        supported = int(self.values["im_supported"])
        number = index - 0xAFF0
        if index not in IM_INDEXES or (number > 0 and not supported & (1 << number)):
            return None
        v, t = self.values, self.texts
        if number == 0:
            major, minor = (int(n) for n in v["im_version"].split("."))
            body = (struct.pack(">H", self.vendor_id) + t["order_id"] + t["serial_number"] +
                    struct.pack(">H", int(v["hardware_revision"])) + self.software_revision() +
                    struct.pack(">HHHBBH", int(v["revision_counter"]), int(v["profile_id"]),
                                int(v["profile_specific_type"]), major, minor, supported))
        elif number == 1:
            body = t["tag_function"] + t["tag_location"]
        elif number == 2:
            body = t["installation_date"]
        else:
            body = t["descriptor"]
        return struct.pack(">HHBB", 0x0020 + number, len(body) + 2, 1, 0) + body


def pad4(block):
    return block + b"\0" * (-len(block) % 4)


def name_bytes(text):
    raw = text.encode("utf-8")
    return bytes([len(raw)]) + raw


class Ports:
    """A device's ports and what each learned from its neighbours, as a device entry's "ports"
    list gives them: [{"port_id": "port-001", "peers": [{"port_id": "port-002",
    "chassis_id": "dev-2", "mac": "02:00:00:00:00:02"}]}, ...], port n at subslot 0x8000 + n."""

    def __init__(self, entries):
        self.entries = entries or []

    def port_block(self, number):
        port = self.entries[number]
        subslot = FIRST_PORT_SUBSLOT + number
        peers = port.get("peers", [])
        block = pad4(struct.pack(">HHBBHHH", 0x020F, 0, 1, 0, 0, 0, subslot) +
                     name_bytes(port.get("port_id", "port-%03d" % (number + 1))) +
                     bytes([len(peers)]))
        for peer in peers:
            block = pad4(block + name_bytes(peer["port_id"]) + name_bytes(peer["chassis_id"]))
            mac = bytes(int(part, 16) for part in peer.get("mac", "00:00:00:00:00:00").split(":"))
            block = pad4(block + struct.pack(">I", 0) + mac)
        # MAU type, padding, domain and multicast boundary, link state (up), padding, media type
        block += struct.pack(">HHIIHHI", 0, 0, 0, 0, 0x0001, 0, 3)
        return block[:2] + struct.pack(">H", len(block) - 4) + block[4:]

    def record(self, index, subslot):
        """PDRealData at slot 0 subslot 0 or 1, one port's PDPortDataReal at its subslot, or None."""
        if not self.entries:
            return None
        if index == PD_REAL_DATA and subslot in (0, 1):
            record = b""
            for number in range(len(self.entries)):
                inner = struct.pack(">HIHH", 0, 0, 0, FIRST_PORT_SUBSLOT + number)
                inner += self.port_block(number)
                record += struct.pack(">HHBB", 0x0400, len(inner) + 2, 1, 0) + inner
            return record
        number = subslot - FIRST_PORT_SUBSLOT
        if index == PD_PORT_DATA_REAL and 0 <= number < len(self.entries):
            return self.port_block(number)
        return None


def uuid_be(raw, little):
    """A UUID of the packet in the byte order of its text form."""
    return uuid.UUID(bytes_le=raw).bytes if little else raw


def answer(data, im, behaviour, ports=None):
    """The answer datagram to one request datagram, or None when the device stays silent.

    behaviour: "rpc_error" (PNIO status as hex text for every read, or {"0xAFF1": "de80b00a"}
    per index), "rpc_empty" (answer with an empty body, as the stack does to a malformed request).
    """
    if len(data) < HEADER_SIZE or data[0] != 4 or data[1] != PTYPE_REQUEST:
        return None
    little = (data[4] & 0xF0) == 0x10
    e = "<" if little else ">"
    obj, iface, act = (uuid_be(data[at:at + 16], little) for at in (8, 24, 40))
    boot, if_version, seq, opnum, _, _, body_len, frag = struct.unpack_from(e + "IIIHHHHH", data, 56)
    if opnum != OPNUM_READ_IMPLICIT or frag != 0:
        return None
    body = data[HEADER_SIZE:HEADER_SIZE + body_len]

    def packet(payload):
        return (struct.pack(">BBBB3sB", 4, PTYPE_RESPONSE, FLAGS1_ANSWER, 0, b"\0\0\0", 0) +
                obj + iface + act +
                struct.pack(">IIIHHHHHBB", boot, if_version, seq, opnum, 0xFFFF, 0xFFFF,
                            len(payload), 0, 0, 0) + payload)

    if len(body) < 20 + 64 or behaviour.get("rpc_empty"):
        return packet(b"")
    args_max = struct.unpack_from(e + "I", body, 0)[0]
    block = body[20:20 + 64]
    btype, blen, _, _, read_seq = struct.unpack_from(">HHBBH", block, 0)
    api, slot, subslot, _, index = struct.unpack_from(">IHHHH", block, 24)
    if btype != READ_REQ_HEADER or blen != 60 or api != 0:
        return packet(b"")
    error = behaviour.get("rpc_error")
    if isinstance(error, dict):
        error = error.get("0x%04X" % index) or error.get("0x%04x" % index)
    record = im.record(index)
    if record is None and ports is not None:
        record = ports.record(index, subslot)
    status = bytes.fromhex(error) if error else (b"\0" * 4 if record is not None else INVALID_INDEX)
    if status != b"\0" * 4:
        record = b""
    res = (struct.pack(">HHBBH", READ_RES_HEADER, 60, 1, 0, read_seq) + block[8:24] +
           struct.pack(">IHHHHIHH", api, slot, subslot, 0, index, len(record), 0, 0) + b"\0" * 20)
    args = res + record
    return packet(status + struct.pack(">IIII", len(args), args_max, 0, len(args)) + args)
